#include "common/IpCallRecord.h"

#include <gtest/gtest.h>

#include "common/tests/TestBytes.h"

namespace vl {
namespace {

using test::Bytes;
using test::Text;

const std::string kGolden = "05.03.2024 09 07 02" "KORVID_QMS00017" "04" "201" +
                            std::string(27, ' ') + "Ivanov 5551234" + std::string(26, ' ') + "1";

TEST(IpCallRecord, GoldenBytes) {
  ASSERT_EQ(kGolden.size(), 107u);
  auto bytes = EncodeIpCallRecord(
      {"05.03.2024 09 07 02", "KORVID_QMS00017", 4, "201", "Ivanov 5551234", true});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(Text(*bytes), kGolden);
  auto parsed = ParseIpCallRecord(Bytes(kGolden));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, (IpCallRecord{"05.03.2024 09 07 02", "KORVID_QMS00017", 4, "201",
                                   "Ivanov 5551234", true}));
}

TEST(IpCallRecord, ChannelDigitsAndCutTexts) {
  auto last = EncodeIpCallRecord({"05.03.2024 09 07 02", "KORVID_QMS00017", 40,
                                  std::string(35, '1'), std::string(45, 'n'), false});
  ASSERT_TRUE(last);
  const std::string b = Text(*last);
  EXPECT_EQ(b.substr(34, 2), "40");
  EXPECT_EQ(b.substr(36, 30), std::string(30, '1'));
  EXPECT_EQ(b.substr(66, 40), std::string(40, 'n'));
  EXPECT_EQ(b[106], '0');
  EXPECT_FALSE(EncodeIpCallRecord({"", "", 1, "", "", false}));  // a channel without recording
  EXPECT_FALSE(EncodeIpCallRecord({"05.03.2024 09 07 02", "KORVID_QMS00017", 0, "", "", false}));
  EXPECT_FALSE(EncodeIpCallRecord({"05.03.2024 09 07 02", "KORVID_QMS00017", 100, "", "", false}));
}

TEST(IpCallRecord, RefusesBrokenRecords) {
  EXPECT_FALSE(ParseIpCallRecord(Bytes(kGolden.substr(0, 106))));
  EXPECT_FALSE(ParseIpCallRecord(Bytes(kGolden + " ")));
  struct Patch {
    std::size_t at;
    char c;
  } patches[] = {{2, ':'}, {19, 'k'}, {34, 'x'}, {106, '2'}, {106, ' '}};
  for (auto p : patches) {
    std::string b = kGolden;
    b[p.at] = p.c;
    EXPECT_FALSE(ParseIpCallRecord(Bytes(b))) << p.at;
  }
  std::string zero = kGolden;
  zero[34] = zero[35] = '0';
  EXPECT_FALSE(ParseIpCallRecord(Bytes(zero)));
}

TEST(IpCallRecord, FileNames) {
  EXPECT_EQ(IpCallFileName(0), "ipcalldatas0");
  EXPECT_EQ(IpCallFileName(99), "ipcalldatas99");
  EXPECT_FALSE(IpCallFileName(100));
  EXPECT_TRUE(IsIpCallFileName("ipcalldatas7"));
  EXPECT_FALSE(IsIpCallFileName("ipcalldatas"));
  EXPECT_FALSE(IsIpCallFileName("ipcalldatas007"));
  EXPECT_FALSE(IsIpCallFileName(".ipcalldatas7"));
  EXPECT_FALSE(IsIpCallFileName("ipx"));
}

}  // namespace
}  // namespace vl
