#include "common/NewRecordNotice.h"

#include <gtest/gtest.h>

#include "common/RecordInfoBlock.h"

namespace vl {
namespace {

TEST(NewRecordNotice, EncodesFieldsAtTheirPositions) {
  NewRecordNotice n;
  n.DeviceSerial = "KORVID_QT101603";
  n.Channel = "02";
  n.LineName = "Reception";
  n.Start = "05.03.2024 10 15 30";
  n.Length = NoticeLengthText(44 + 8000 * 3725, n.DeviceSerial);
  n.RecordInfo = BuildRecordInfoBlock("89161234567", "101", "4951112233");
  std::string bytes = EncodeNewRecordNotice(n);
  std::string expected = std::string("KORVID_QT101603") + "02" + "Reception       " +
                         "05.03.2024 10 15 30" + "01 02 05" + n.RecordInfo;
  EXPECT_EQ(bytes, expected);
  ASSERT_EQ(bytes.size(), 260u);
  // The positions the server's push cuts out (1-based in its table).
  EXPECT_EQ(bytes.substr(64, 35).substr(0, 11), "89161234567");
  EXPECT_EQ(bytes.substr(135, 28).substr(0, 10), "4951112233");
  EXPECT_EQ(bytes.substr(167, 3), "101");

  auto back = DecodeNewRecordNotice(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->LineName, "Reception       ");  // untrimmed, as the push carries it
  EXPECT_EQ(back->Length, "01 02 05");
  EXPECT_EQ(back->RecordInfo, n.RecordInfo);
}

TEST(NewRecordNotice, LongLineNameIsCutAndOnlyWholeNoticesAreRead) {
  NewRecordNotice n;
  n.LineName = "A line name longer than sixteen";
  std::string bytes = EncodeNewRecordNotice(n);
  ASSERT_EQ(bytes.size(), 260u);
  EXPECT_EQ(bytes.substr(17, 16), "A line name long");
  EXPECT_FALSE(DecodeNewRecordNotice(bytes.substr(0, 259)));
  EXPECT_FALSE(DecodeNewRecordNotice(bytes + "x"));
  EXPECT_FALSE(DecodeNewRecordNotice(""));
}

TEST(NoticeLengthText, RateFollowsTheFamily) {
  struct Case {
    std::int64_t size;
    const char* serial;
    const char* text;
  } cases[] = {
      {44 + 8000 * 3725, "KORVID_QT101603", "01 02 05"},
      {12 * 8000 + 44, "KORVID_QT101603", "00 00 12"},
      {12 * 8000 + 44, "KORVID_QB100001", "00 00 06"},
      {12 * 8000 + 44, "KORVID_Q7Y00001", "00 00 06"},  // Q7Y like every other family
      {44 + 15999, "KORVID_QC100001", "00 00 00"},
      {10, "KORVID_QT101603", "00 00 00"},               // shorter than a header
      {44 + 16000LL * 360000, "KORVID_QB100001", "100 00 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(NoticeLengthText(c.size, c.serial), c.text) << c.size;
}

TEST(NoticeCounter, NinetyNamesFromPlay1) {
  int counter = 0;
  std::vector<std::string> names;
  for (int i = 0; i < 91; ++i) {
    counter = NextNoticeCounter(counter);
    names.push_back(NoticeFileName(counter));
  }
  EXPECT_EQ(names[0], "play1");
  EXPECT_EQ(names[88], "play89");
  EXPECT_EQ(names[89], "play0");  // the 90th
  EXPECT_EQ(names[90], "play1");  // the 91st
}

}  // namespace
}  // namespace vl
