#include "common/CtiEventRecord.h"

#include <gtest/gtest.h>

#include "common/ExchangeCounter.h"
#include "common/tests/TestBytes.h"

namespace vl {
namespace {

using test::Bytes;
using test::Text;

TEST(CtiEventRecord, FieldsPaddedAndCutAtFifty) {
  const std::string line50(50, 'L');
  auto bytes = EncodeCtiEventRecord({line50, "0x1a2b", "123 ", line50 + "cut"});
  EXPECT_EQ(Text(bytes), line50 + "0x1a2b" + std::string(44, ' ') + "123" + std::string(47, ' ') +
                             line50);
  auto fields = ParseCtiEventRecord(bytes);
  ASSERT_TRUE(fields);
  EXPECT_EQ(*fields, (CtiEventFields{line50, "0x1a2b", "123", line50}));

  auto empty = ParseCtiEventRecord(EncodeCtiEventRecord({"Line unnamed", "0", "", ""}));
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)[2], "");
  EXPECT_EQ((*empty)[0], "Line unnamed");
}

TEST(CtiEventRecord, RefusesOtherSizes) {
  const std::string good = Text(EncodeCtiEventRecord({"a", "b", "c", "d"}));
  EXPECT_FALSE(ParseCtiEventRecord(Bytes(good.substr(0, 199))));
  EXPECT_FALSE(ParseCtiEventRecord(Bytes(good + " ")));
  EXPECT_FALSE(ParseCtiEventRecord({}));
}

TEST(CtiEventRecord, NamesAndCounter) {
  auto counter = ExchangeCounter::ForCallEvents();
  EXPECT_EQ(BuildCtiEventFileName({CtiEventKind::CallData, counter.Take()}), "calldata0");
  for (int i = 2; i < 100; ++i) counter.Take();
  EXPECT_EQ(counter.Take(), 99);  // the 100th
  EXPECT_EQ(counter.Take(), 1);   // the 101st: back to 1, not 0

  struct Case {
    const char* name;
    std::optional<CtiEventFileName> expected;
  } cases[] = {
      {"calldata0", CtiEventFileName{CtiEventKind::CallData, 0}},
      {"statedata12", CtiEventFileName{CtiEventKind::StateData, 12}},
      {"deletedata99", CtiEventFileName{CtiEventKind::DeleteData, 99}},
      {"changedata3", CtiEventFileName{CtiEventKind::ChangeData, 3}},
      {"changeoutdata3", CtiEventFileName{CtiEventKind::ChangeOutData, 3}},
      {"changeindata44", CtiEventFileName{CtiEventKind::ChangeInData, 44}},
      {"changedat3", std::nullopt},
      {"calldata", std::nullopt},
      {"calldata007", std::nullopt},
      {"calldata100", std::nullopt},
      {".calldata1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCtiEventFileName(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace vl
