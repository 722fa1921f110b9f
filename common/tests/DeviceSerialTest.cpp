#include "common/DeviceSerial.h"

#include <gtest/gtest.h>

namespace vl {

TEST(DeviceSerial, AcceptsOnlyMakerPrefixAndEightUpperAlphanumerics) {
  struct Case {
    const char* serial;
    bool valid;
  } cases[] = {
      {"KORVID_QT101603", true},  {"KORVID_Q7YK0258", true},  {"KORVID_QB1X0001", true},
      {"KORVID_QT10160", false},  {"KORVID_QT1016033", false}, {"KORVID_qt101603", false},
      {"KORVIDXQT101603", false}, {"ACME01_QT101603", false}, {"KORVID_QT10160 ", false},
      {"KORVID_QT1/1603", false}, {"KORVID_QT10..03", false}, {"", false},
      {"KORVID_Q7YK02580", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidSerial(c.serial), c.valid) << c.serial;
  EXPECT_FALSE(IsValidSerial(std::string_view("KORVID_QT1016\0" "3", 15)));
}

TEST(DeviceSerial, FamilyFromNinthTenthAndEleventhCharacter) {
  struct Case {
    const char* serial;
    DeviceFamily family;
  } cases[] = {
      {"KORVID_QT101603", DeviceFamily::Qt},  {"KORVID_QT4X0012", DeviceFamily::Qt4},
      {"KORVID_QB100001", DeviceFamily::Qb},  {"KORVID_QB1X0001", DeviceFamily::Qbx},
      {"KORVID_QC800001", DeviceFamily::Qc},  {"KORVID_QC8X0001", DeviceFamily::Qcx},
      {"KORVID_QCX00001", DeviceFamily::Qc},  // an X in the 10th place is no QCX
      {"KORVID_QMS00017", DeviceFamily::Qms}, {"KORVID_Q7YK0258", DeviceFamily::Q7y},
      {"KORVID_QZ100001", DeviceFamily::Unknown},
      {"KORVID_qt101603", DeviceFamily::Unknown},  // invalid serials have no family
  };
  for (const auto& c : cases) EXPECT_EQ(FamilyOf(c.serial), c.family) << c.serial;
}

TEST(DeviceSerial, Q7ySerialHasFourDigitsAndNoneBeyond9999) {
  EXPECT_EQ(Q7ySerialFromNumber(1 * 256 + 2), "KORVID_Q7YK0258");
  EXPECT_EQ(Q7ySerialFromNumber(0), "KORVID_Q7YK0000");
  EXPECT_EQ(Q7ySerialFromNumber(9999), "KORVID_Q7YK9999");
  EXPECT_EQ(Q7ySerialFromNumber(10000), std::nullopt);
  EXPECT_EQ(Q7ySerialFromNumber(65535), std::nullopt);
}

}  // namespace vl
