// The telephony intake's pairing, publication and bounds, driven event by event on a manual clock.
#include "manager/CtiCalls.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vl {
namespace {

using std::chrono::milliseconds;

class CtiCallsTest : public ::testing::Test {
 protected:
  CtiCalls calls{tables, clock,
                 {.ctiLogging = [this] { return logging; },
                  .ctiLog = [this](const std::string& line) { ctiLog += line; },
                  .log = [this](const std::string& message) { log.push_back(message); }}};

  void Call(const std::string& line, const std::string& id, const std::string& caller, const std::string& called) {
    calls.CallData({line, id, caller, called});
  }
  void End(const std::string& line, const std::string& id, const std::string& caller = "",
           const std::string& called = "") {
    calls.DeleteData({line, id, caller, called});
  }
  std::vector<CallInfoRow> Rows() const { return tables.CallInfoRows(); }

  ManualClock clock;
  CallInfoTables tables;
  bool logging = false;
  std::string ctiLog;
  std::vector<std::string> log;
};

TEST_F(CtiCallsTest, TrunkCallAnsweredByAnExtensionIsPublishedWhenTheTrunkEnds) {
  Call("CO 05", "0x1a", "5551234 Smith", "201");
  Call("EXT201", "0x1a", "5551234 Smith", "201");
  ASSERT_EQ(calls.Pending().size(), 1u);
  EXPECT_EQ(calls.IncomingLines().size(), 1u);
  clock.Advance(milliseconds(1500));
  End("CO 05", "0x1a");
  const std::vector<CallInfoRow> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  const CallInfoRow& r = rows[0];
  EXPECT_EQ(r.trunkLine, "05");
  EXPECT_EQ(r.extension, "201");
  EXPECT_EQ(r.number, "incoming");
  EXPECT_EQ(r.callerId, "5551234 Smith");
  EXPECT_EQ(r.flag, 0);
  EXPECT_EQ(r.added, clock.WallNow());
  EXPECT_TRUE(calls.Pending().empty());
  EXPECT_TRUE(calls.IncomingLines().empty());
  EXPECT_EQ(calls.Calls().size(), 1u);  // the extension's entry, until its own end
}

TEST_F(CtiCallsTest, ExtensionWithoutCalledPartyMakesAnOutgoingRow) {
  Call("CO 07", "0x2", "", "5559876");
  Call("EXT305", "0x2", "305", "");
  ASSERT_EQ(calls.Pending().size(), 1u);
  EXPECT_EQ(calls.Pending()[0].number, "5559876");
  EXPECT_EQ(calls.Pending()[0].callerId, "");
  EXPECT_EQ(calls.Pending()[0].extension, "305");
  ASSERT_EQ(calls.OutgoingLines().size(), 1u);
  EXPECT_EQ(calls.OutgoingLines()[0].text, "CO 07");
}

TEST_F(CtiCallsTest, ARowIsPublishedOnlyOnceItHasStoodForMoreThanASecond) {
  for (auto [wait, published] : {std::pair{800, false}, {1000, false}, {1001, true}, {1500, true}}) {
    SCOPED_TRACE(wait);
    CallInfoTables t;
    ManualClock c;
    CtiCalls cc(t, c, {});
    cc.CallData({"CO 05", "0x1", "555", "201"});
    cc.CallData({"EXT201", "0x1", "555", "201"});
    c.Advance(milliseconds(wait));
    cc.DeleteData({"CO 05", "0x1", "", ""});
    EXPECT_EQ(t.CallInfoRows().size(), published ? 1u : 0u);
    EXPECT_TRUE(cc.Pending().empty());
  }
}

TEST(CtiTrunkLine, CutsTheTrunkPrefixes) {
  struct Case {
    const char* line;
    const char* trunk;
  } cases[] = {{"CO 05", "05"}, {"co 05", "co 05"}, {"DCS 0001 12", "12"}, {"CO", "CO"}, {"COx", "x"},
               {"CO DCS 0001 7", "7"}, {"DCS 0001", "DCS 0001"}};
  for (const Case& c : cases) EXPECT_EQ(CtiTrunkLine(c.line), c.trunk) << c.line;
}

TEST_F(CtiCallsTest, OwnNumberOfAnExtensionOrItsPartyText) {
  Call("CO 01", "0x3", "111 A", "222 B");
  Call("E1", "0x3", "111 A", "222 B");  // too short a name: the called party stands in
  ASSERT_EQ(calls.Pending().size(), 1u);
  EXPECT_EQ(calls.Pending()[0].extension, "222 B");
}

TEST_F(CtiCallsTest, ATransferFlushesTheFirstExtensionAndFlagsTheNext) {
  logging = true;
  Call("CO 05", "0x1a", "5551234", "201");
  Call("EXT201", "0x1a", "5551234", "201");
  clock.Advance(milliseconds(3000));
  Call("EXT202", "0x1a", "5551234", "202");  // the call goes on to 202
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].extension, "201");
  EXPECT_EQ(Rows()[0].flag, 0);
  ASSERT_EQ(calls.Pending().size(), 1u);
  EXPECT_EQ(calls.Pending()[0].flag, 1);
  clock.Advance(milliseconds(4000));
  End("CO 05", "0x1a");
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[1].extension, "202");
  EXPECT_EQ(Rows()[1].flag, 1);
  EXPECT_EQ(Rows()[1].added - Rows()[0].added, std::chrono::seconds(4));
  EXPECT_EQ(ctiLog.size(), 2u * 121);
}

TEST_F(CtiCallsTest, AThreeCharacterNumberWaitsForAnEmptyTable) {
  // Two extensions calling each other: the outgoing row's number is the internal 101.
  Call("EXT100", "0x4", "100", "");
  Call("EXT101", "0x4", "100", "101");
  ASSERT_EQ(calls.Pending().size(), 2u);
  clock.Advance(milliseconds(2000));
  End("EXT100", "0x4");
  ASSERT_EQ(Rows().size(), 1u);  // into the empty table
  EXPECT_EQ(Rows()[0].number, "101");

  Call("EXT300", "0x5", "300", "");
  Call("EXT301", "0x5", "300", "301");
  clock.Advance(milliseconds(2000));
  End("EXT300", "0x5");
  EXPECT_EQ(Rows().size(), 1u);  // not while the table holds a row
}

TEST_F(CtiCallsTest, GroupCallWaitsUntilOneExtensionIsLeft) {
  auto trunkRow = [&] {
    return std::find_if(calls.Pending().begin(), calls.Pending().end(),
                        [](const PendingCtiRow& r) { return r.line == "CO 05"; });
  };
  Call("CO 05", "0x7", "5550000", "");
  Call("GRP1", "0x7", "5550000", "9");  // offered to a group
  ASSERT_EQ(calls.GroupCallIds().size(), 1u);
  Call("EXT201", "0x7", "5550000", "201");
  Call("EXT202", "0x7", "5550000", "202");
  EXPECT_EQ(trunkRow(), calls.Pending().end());  // no trunk row while the group is open
  End("GRP1", "0x7");
  EXPECT_EQ(calls.GroupCallIds().size(), 1u);  // two extensions still ring

  End("EXT202", "0x7");  // one left: the trunk pairs with it as if it had just come
  EXPECT_TRUE(calls.GroupCallIds().empty());
  ASSERT_NE(trunkRow(), calls.Pending().end());
  EXPECT_EQ(trunkRow()->extension, "201");
  EXPECT_EQ(trunkRow()->number, "incoming");
  EXPECT_EQ(trunkRow()->callerId, "5550000");
}

TEST_F(CtiCallsTest, GroupAndTrunkDropTheTrunksRowUnpublished) {
  Call("CO 05", "0x7", "5550000", "");
  Call("EXT201", "0x7", "5550000", "201");
  ASSERT_EQ(calls.Pending().size(), 1u);
  Call("GRP1", "0x7", "5550000", "9");
  EXPECT_TRUE(calls.Pending().empty());
  EXPECT_EQ(calls.GroupCallIds().size(), 1u);
}

TEST_F(CtiCallsTest, LowerCaseExtensionTakesNoPartInTheGroupResolution) {
  Call("CO 05", "0x7", "5550000", "");
  Call("GRP1", "0x7", "5550000", "9");
  End("GRP1", "0x7");
  Call("EXT201", "0x7", "5550000", "201");
  Call("ext202", "0x7", "5550000", "202");
  End("ext202", "0x7");
  EXPECT_EQ(calls.GroupCallIds().size(), 1u);
  EXPECT_TRUE(std::none_of(calls.Pending().begin(), calls.Pending().end(),
                           [](const PendingCtiRow& r) { return r.line == "CO 05"; }));
}

TEST_F(CtiCallsTest, CallDataForAKnownCallOverwritesIt) {
  Call("CO 05", "0x1", "1", "");
  Call("CO 05", "0x1", "2", "");
  ASSERT_EQ(calls.Calls().size(), 1u);
  EXPECT_EQ(calls.Calls()[0].caller, "2");
  calls.ChangeData({"CO 05", "0x1", "0x2", ""});
  EXPECT_EQ(calls.Calls()[0].callId, "0x2");
  calls.ChangeData({"CO 05", "0x1", "0x3", ""});  // unknown now: nothing
  EXPECT_EQ(calls.Calls()[0].callId, "0x2");
}

TEST_F(CtiCallsTest, DcModeAppendsEveryCallMatchesEndsByPartiesAndPairsNothing) {
  Call("DCS 01", "0x1", "5551111", "201");
  ASSERT_TRUE(calls.DcMode());
  Call("DCS 01", "0x1", "5551111", "201");
  Call("EXT201", "0x1", "5551111", "201");
  EXPECT_EQ(calls.Calls().size(), 3u);
  EXPECT_TRUE(calls.Pending().empty());
  End("DCS 01", "0xffff", "5551111", "201");  // matched by line and parties, whatever the id
  EXPECT_EQ(calls.Calls().size(), 2u);
  clock.Advance(milliseconds(5000));
  End("EXT201", "0x1", "5551111", "201");
  EXPECT_TRUE(Rows().empty());
}

TEST_F(CtiCallsTest, TablesStayWithinTheirCapsWhenEndsNeverCome) {
  for (bool dcMode : {false, true}) {
    SCOPED_TRACE(dcMode ? "DcMode" : "normal");
    CallInfoTables t;
    ManualClock c;
    std::size_t dropped = 0;
    CtiCalls cc(t, c, {.ctiLogging = {}, .ctiLog = {}, .log = [&](const std::string&) { ++dropped; }});
    if (dcMode) cc.CallData({"DC 1", "0x0", "", ""});
    // 10,000 events each way.
    for (int i = 0; i < (dcMode ? 10000 : 3334); ++i) {
      const std::string id = "0x" + std::to_string(i);
      if (dcMode) {
        cc.CallData({"DC 1", "0x1", "555", "201"});  // a match, appended all the same
        continue;
      }
      // A trunk taken by an internal line, and offered to a group: the trunk's line goes
      // into the incoming lines each time, a row waits for it, the group stays open.
      cc.CallData({"CO 05", id, "", "5550"});
      cc.CallData({"D 7", id, "555", ""});
      cc.CallData({"G 1", id, "555", "9"});
      c.Advance(milliseconds(10));
    }
    EXPECT_LE(cc.Calls().size(), CtiCalls::kMaxCalls);
    EXPECT_LE(cc.Pending().size(), CtiCalls::kMaxPendingRows);
    EXPECT_LE(cc.IncomingLines().size(), CtiCalls::kMaxListEntries);
    EXPECT_LE(cc.OutgoingLines().size(), CtiCalls::kMaxListEntries);
    EXPECT_LE(cc.GroupCallIds().size(), CtiCalls::kMaxListEntries);
    EXPECT_GT(dropped, 0u);
  }
}

TEST_F(CtiCallsTest, EntriesOlderThanAnyCallGoWithALogLine) {
  Call("CO 05", "0x1", "555", "201");
  Call("EXT201", "0x1", "555", "201");
  Call("GRP1", "0x1", "555", "9");
  ASSERT_EQ(calls.Calls().size(), 3u);
  clock.Advance(CtiCalls::kMaxCallAge - std::chrono::minutes(1));
  Call("CO 06", "0x2", "556", "");
  EXPECT_EQ(calls.Calls().size(), 4u);
  EXPECT_TRUE(log.empty());
  clock.Advance(std::chrono::minutes(2));
  Call("CO 07", "0x3", "557", "");
  ASSERT_EQ(calls.Calls().size(), 2u);  // CO 06 and CO 07
  EXPECT_EQ(calls.Calls()[0].line, "CO 06");
  EXPECT_TRUE(calls.IncomingLines().empty());
  EXPECT_TRUE(calls.GroupCallIds().empty());
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].find("0x1"), std::string::npos) << log[0];
}

TEST(CtiLogLines, AreColumnsOfTwentyAndALineFeed) {
  using namespace std::chrono;
  // Local time, as the log writes it.
  const LocalTime at{2026, 12, 17, 10, 30, 5};
  // The system time whose local time is t, whatever the machine's zone.
  const auto when = [](LocalTime t) {
    const sys_seconds naive =
        sys_days(year{t.year} / t.month / t.day) + hours(t.hour) + minutes(t.minute) + seconds(t.second);
    for (minutes offset = -hours(15); offset <= hours(15); offset += minutes(15))
      if (ToLocalTime(naive - offset) == t) return system_clock::time_point(naive - offset);
    return system_clock::time_point(naive);
  };
  EXPECT_EQ(CtiLogLine(when(at), "CO 05", "201", "incoming", "5551234 A very long caller name", 0),
            "17.12.2026 10:30:05 CO 05               201                 incoming            "
            "5551234 A very long 0                   \n");
  EXPECT_EQ(CtiLogLine(when({2026, 12, 17, 0, 0, 0}), "CO 05", "201", "5550000", "", 1).substr(0, 20),
            "17.12.2026          ");
  EXPECT_EQ(DchLogLine(3, "201", std::string(35, '7')),
            "201                 3                   77777777777777777777\n");
}

}  // namespace
}  // namespace vl
