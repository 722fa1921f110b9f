#include "common/NumberFile.h"

#include <gtest/gtest.h>

#include "common/ExchangeCounter.h"
#include "common/tests/TestBytes.h"

namespace vl {
namespace {

using test::Bytes;
using test::Text;

TEST(NumberFile, FirstIncomingNumberOfTheProcess) {
  auto counter = ExchangeCounter::ForNumberFiles();
  auto name = BuildLineFileName({LineFileKind::Number, "KORVID_QT101603", 2, counter.Take()});
  EXPECT_EQ(name, "numberqtKORVID_QT10160321");
  EXPECT_EQ(Text(EncodeNumberRecord("123456", true)), "\x07i123456");
  EXPECT_EQ(Text(EncodeNumberRecord("", false)), "\x01o");
}

TEST(NumberFile, NoticesCarryTheLineIndex) {
  EXPECT_EQ(BuildLineFileName({LineFileKind::Ringing, "KORVID_QT101603", 0, 5}),
            "iumberqtKORVID_QT10160305");
  EXPECT_EQ(BuildLineFileName({LineFileKind::LineFree, "KORVID_QT4X0012", 3, 99}),
            "mumberqtKORVID_QT4X0012399");
  EXPECT_EQ(Text(EncodeLineNotice()), std::string(1, '\0'));
  EXPECT_TRUE(IsLineNotice(Bytes(std::string(1, '\0'))));
  EXPECT_FALSE(IsLineNotice(Bytes("\x01")));
  EXPECT_FALSE(IsLineNotice(Bytes(std::string(2, '\0'))));
  EXPECT_FALSE(BuildLineFileName({LineFileKind::Ringing, "KORVID_QT101603", 10, 5}));
  EXPECT_FALSE(BuildLineFileName({LineFileKind::Ringing, "KORVID_QT101603", 0, 100}));
  EXPECT_FALSE(BuildLineFileName({LineFileKind::Ringing, "KORVID_QT1016", 0, 1}));
}

TEST(NumberFile, TheHundredthFileHasCounterZero) {
  auto counter = ExchangeCounter::ForNumberFiles();
  for (int i = 1; i < 100; ++i) EXPECT_EQ(counter.Take(), i);
  EXPECT_EQ(counter.Take(), 0);
  EXPECT_EQ(counter.Take(), 1);
}

TEST(NumberFile, LongNumbersAreCutAtFifty) {
  const std::string dialled(300, '7');  // would wrap the length byte to 45
  auto record = EncodeNumberRecord(dialled, false);
  ASSERT_EQ(record.size(), 52u);
  EXPECT_EQ(record[0], 51);
  auto parsed = ParseNumberRecord(record);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->number, dialled.substr(0, 50));
  EXPECT_FALSE(parsed->incoming);
}

TEST(NumberFile, ParsesRecordsAndRefusesBrokenOnes) {
  EXPECT_EQ(ParseNumberRecord(Bytes("\x06o12345")), (QtNumberRecord{false, "12345"}));
  EXPECT_EQ(ParseNumberRecord(Bytes("\x01i")), (QtNumberRecord{true, ""}));
  const char* bad[] = {"", "\x07i12345", "\x05i12345", "\x06x12345", "\x00"};
  for (const char* b : bad) EXPECT_FALSE(ParseNumberRecord(Bytes(b))) << b;
  EXPECT_FALSE(ParseNumberRecord(Bytes(std::string(1, '\0'))));
  EXPECT_FALSE(ParseNumberRecord(Bytes(std::string("\x00", 1) + "i")));
}

TEST(NumberFile, ParsesNames) {
  EXPECT_EQ(ParseLineFileName("numberqtKORVID_QT10160321"),
            (LineFileName{LineFileKind::Number, "KORVID_QT101603", 2, 1}));
  EXPECT_EQ(ParseLineFileName("mumberqtKORVID_QT101603099"),
            (LineFileName{LineFileKind::LineFree, "KORVID_QT101603", 0, 99}));
  const char* bad[] = {"numberqtKORVID_QT1016032",     "numberqtKORVID_QT101603201",
                       "numberqtKORVID_QT1016032100",  "numberqtKORVID_qt10160321",
                       "numberqxKORVID_QT10160321",    "numberqtKORVID_QT101603x1",
                       ".numberqtKORVID_QT10160321",   ""};
  for (const char* n : bad) EXPECT_FALSE(ParseLineFileName(n)) << n;
}

}  // namespace
}  // namespace vl
