#include "manager/CallInfoTables.h"

#include <gtest/gtest.h>

#include "common/IpCallRecord.h"
#include "common/NumberFile.h"
#include "common/platform/ExchangeFile.h"
#include "tests/support/TempDir.h"
#include "manager/IpNumberTh.h"

namespace vl {
namespace {

TEST(CallInfoTables, IpSearchBindsTheEntryOfKeyAndChannelOnce) {
  CallInfoTables t;
  t.PutIpNumber({"17.12.2026 11 00 00", "KORVID_QMS00001", "03", "200", "5551111", "0"});
  t.PutIpNumber({"17.12.2026 11 00 00", "KORVID_QMS00001", "04", "201", "5550000", "1"});
  t.PutIpNumber({"17.12.2026 11 00 00", "KORVID_QMS00001", "04", "202", "5552222", "1"});  // updates
  EXPECT_EQ(t.IpNumberCount(), 2u);

  Binding b;
  t.IpSearch("17.12.2026 11 00 00", "04", b);
  EXPECT_EQ(b.extensions, std::vector<std::string>{"202"});
  EXPECT_EQ(b.number, "incoming");
  EXPECT_EQ(b.callerId, "5552222");
  EXPECT_EQ(t.IpNumberCount(), 1u);

  Binding none;
  t.IpSearch("17.12.2026 11 00 01", "03", none);  // another key
  EXPECT_TRUE(none.extensions.empty());
  Binding outgoing;
  t.IpSearch("17.12.2026 11 00 00", "03", outgoing);
  EXPECT_EQ(outgoing.number, "5551111");
  EXPECT_EQ(outgoing.callerId, "");
}

TEST(CallInfoTables, QtSearchComparesLinesAsNumbersAndIgnoresWhatIsNoNumber) {
  struct Case {
    const char* tableLine;
    const char* lineText;
    bool bound;
  } cases[] = {
      {"1", "01", true}, {"2", "01", false}, {"1", "1.", false}, {"x", "01", false}, {"1", "0x", false}, {"1", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tableLine) + " / " + c.lineText);
    CallInfoTables t;
    t.PutQtNumber({"KORVID_QT101603", c.tableLine, "5551234", true});
    Binding b;
    t.QtSearch("KORVID_QT101603", c.lineText, b);
    EXPECT_EQ(b.callerId, c.bound ? "5551234" : "");
    EXPECT_EQ(t.QtNumberCount(), c.bound ? 0u : 1u);
  }
}

TEST(CallInfoTables, LineDataSearchBindsTheNewestAndRemovesEveryMatch) {
  CallInfoTables t;
  t.AddDchRow({3, "101", "5550001", "KORVID_QB000001"});
  t.AddDchRow({3, "102", "5550002", "KORVID_QB000001"});
  t.AddDchRow({4, "103", "5550003", "KORVID_QB000001"});
  Binding b;
  t.LineDataSearch("KORVID_QB000001", "03", b);
  EXPECT_EQ(b.extensions, std::vector<std::string>{"102"});
  EXPECT_EQ(b.number, "5550002");
  EXPECT_EQ(t.DchCount(), 1u);
  Binding none;
  t.LineDataSearch("KORVID_QB000001", "zz", none);
  EXPECT_EQ(t.DchCount(), 1u);
}

TEST(NumberFiles, AreFiledAndDeletedAndBadOnesOnlyDeleted) {
  test::TempDir dir;
  CallInfoTables t;
  auto ip = EncodeIpCallRecord({"17.12.2026 11 00 00", "KORVID_Q7YK0001", 4, "201", "5550000", true});
  ASSERT_FALSE(WriteExchangeFile(dir / "ipcalldatas1", std::span<const std::uint8_t>(*ip)));
  auto qt = EncodeNumberRecord("12345", false);
  std::string qtName = *BuildLineFileName({LineFileKind::Number, "KORVID_QT101603", 2, 0});
  ASSERT_FALSE(WriteExchangeFile(dir / qtName, std::span<const std::uint8_t>(qt)));
  ASSERT_FALSE(WriteExchangeFile(dir / "ipcalldata", std::string(107, 'x')));    // not read: bad content
  ASSERT_FALSE(WriteExchangeFile(dir / "ipcall", std::string(107, 'x')));        // not read: short name
  for (const char* name : {"ipcalldatas1", qtName.c_str(), "ipcalldata", "ipcall"}) HandleNumberFile(dir.Path(), name, t);

  auto ips = t.IpNumbers();
  ASSERT_EQ(ips.size(), 1u);
  EXPECT_EQ(ips[0].key, "17.12.2026 11 00 00");
  EXPECT_EQ(ips[0].deviceSerial, "KORVID_Q7YK0001");
  EXPECT_EQ(ips[0].channel, "04");
  EXPECT_EQ(ips[0].flag, "1");
  auto qts = t.QtNumbers();
  ASSERT_EQ(qts.size(), 1u);
  EXPECT_EQ(qts[0].line, "2");
  EXPECT_EQ(qts[0].number, "12345");
  EXPECT_FALSE(qts[0].incoming);
  EXPECT_FALSE(std::filesystem::exists(dir / "ipcalldatas1"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ipcalldata"));
  EXPECT_TRUE(std::filesystem::exists(dir / "ipcall"));
}

}  // namespace
}  // namespace vl
