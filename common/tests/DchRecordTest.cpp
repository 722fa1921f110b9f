#include "common/DchRecord.h"

#include <gtest/gtest.h>

#include "common/ExchangeCounter.h"
#include "common/tests/TestBytes.h"

namespace vl {
namespace {

using test::Bytes;
using test::Text;

TEST(DchRecord, GoldenBytes) {
  auto bytes = EncodeDchRecord({5, "123", std::string(60, '9')});
  EXPECT_EQ(Text(bytes), "\x05" "123" + std::string(47, ' ') + std::string(50, '9'));
  auto parsed = ParseDchRecord(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, (DchRecord{5, "123", std::string(50, '9')}));
}

TEST(DchRecord, RefusesWrongSizesAndCodes) {
  const std::string good = Text(EncodeDchRecord({31, "1", "2"}));
  EXPECT_TRUE(ParseDchRecord(Bytes(good)));
  EXPECT_FALSE(ParseDchRecord(Bytes(good.substr(0, 100))));
  EXPECT_FALSE(ParseDchRecord(Bytes(good + ' ')));
  for (int code : {0, 32, 255}) {
    std::string b = good;
    b[0] = static_cast<char>(code);
    EXPECT_FALSE(ParseDchRecord(Bytes(b))) << code;
  }
}

TEST(DchRecord, NamesAndCounter) {
  auto counter = ExchangeCounter::ForDataFiles();
  EXPECT_EQ(BuildDchFileName({"KORVID_QB100012", counter.Take()}), "dchKORVID_QB1000120");
  for (int i = 1; i < 100; ++i) counter.Take();
  EXPECT_EQ(counter.Take(), 0);  // the 101st file reuses 0
  EXPECT_EQ(ParseDchFileName("dchKORVID_QB1X000142"), (DchFileName{"KORVID_QB1X0001", 42}));
  EXPECT_FALSE(ParseDchFileName("dchKORVID_QB1X0001"));
  EXPECT_FALSE(ParseDchFileName("dchKORVID_QB1X0001042"));
  EXPECT_FALSE(ParseDchFileName("dchKORVID_QB1X0001100"));
  EXPECT_FALSE(ParseDchFileName("dch../../etc/pass1"));
  EXPECT_FALSE(BuildDchFileName({"KORVID_QB1X0001", 100}));
}

}  // namespace
}  // namespace vl
