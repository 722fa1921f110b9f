#include "common/DeviceCommandFile.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(DeviceCommandFile, NamesAreCommandAndSerial) {
  EXPECT_EQ(DeviceCommandFileName(DeviceCommand::Write, "KORVID_QT400001"),
            "stoprecKORVID_QT400001");
  EXPECT_EQ(DeviceCommandFileName(DeviceCommand::Read, "KORVID_QBX00001"),
            "stoprerKORVID_QBX00001");
  EXPECT_EQ(DeviceCommandFileName(DeviceCommand::Search, "KORVID_Q7Y00000"),
            "stopreaKORVID_Q7Y00000");
  EXPECT_EQ(DeviceCommandFileName(DeviceCommand::Write, "KORVID_QT40000"), std::nullopt);
  // A serial from a request never leads out of the service folder.
  using std::string_view;
  for (string_view serial : {string_view("../../../etc/pa"), string_view("KORVID_QT4/0001"),
                             string_view("KORVID_QT4..001"), string_view("KORVID_QT4\0" "0001", 15)})
    EXPECT_EQ(DeviceCommandFileName(DeviceCommand::Write, serial), std::nullopt) << serial;
}

TEST(DeviceCommandFile, OnlyTwentyTwoCharacterNamesParse) {
  auto c = ParseDeviceCommandFileName("stoprecKORVID_QT400001");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Command, 'c');
  EXPECT_EQ(c->Serial, "KORVID_QT400001");
  auto other = ParseDeviceCommandFileName("xxxxxxzKORVID_QZ400001");
  ASSERT_TRUE(other);  // handled (and deleted) though no command
  EXPECT_EQ(other->Command, 'z');
  EXPECT_FALSE(ParseDeviceCommandFileName("stoprecKORVID_QT40000"));
  EXPECT_FALSE(ParseDeviceCommandFileName("stoprecKORVID_QT4000011"));
}

}  // namespace
}  // namespace vl
