// The call-event watcher's handling of single files against a form of its own and a console on
// loopback: pairing, what each kind of file does, and the bounds of its tables.
#include "server/CtiThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/ConsoleField.h"
#include "common/CtiEventRecord.h"
#include "common/platform/Clock.h"
#include "server/ServerForm.h"
#include "tests/support/PushConsole.h"
#include "tests/support/TempDir.h"

namespace vl::server {
namespace {

using namespace std::chrono_literals;

std::string CallInfo(std::string_view line, std::string_view number, std::string_view shown, std::string_view dir) {
  return PackField(line, 30) + PackField(number, 40) + PackField(shown, 40) + PackField(dir, 2);
}

class CtiFiles : public ::testing::Test {
 protected:
  CtiFiles() : console("127.0.0.1", 0), form(dir.Path().string(), dir.Path().string(), Options()) {
    form.OnlineConsoles.Register("127.0.0.1", "admin");
  }
  ServerOptions Options() {
    ServerOptions o;
    o.pushPort = console.PushPort();
    return o;
  }
  // A file as VLCti writes it, handed to the watcher.
  void Drop(const std::string& name, const CtiEventFields& fields) {
    const auto bytes = EncodeCtiEventRecord(fields);
    DropBytes(name, std::string(bytes.begin(), bytes.end()));
  }
  void DropBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    watcher.OnCtiFile(name);
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
  // The "c" pushes so far, after their letter field.
  std::vector<std::string> Pushes() { return vl::test::PushBytes(console.Pushes(), 'c'); }
  std::vector<CtiLineCall> LineCalls() {
    MutexLock lock(form.CtiLock);
    return form.CtiLineCalls;
  }

  vl::test::TempDir dir;
  vl::test::PushConsole console;
  ServerForm form;
  ManualClock clock;
  CtiThread watcher{form, dir.Path().string(), clock};
};

TEST_F(CtiFiles, ExtensionsOfOneCallArePushedAsCallingAndReceivingSide) {
  Drop("calldata0", {"EXT201", "0x10", "201", ""});
  EXPECT_TRUE(Pushes().empty());
  Drop("calldata1", {"EXT202", "0x10", "5551234", "0202"});
  ASSERT_TRUE(console.WaitFor([](const auto& p) { return p.size() == 2; }));
  EXPECT_EQ(Pushes(), (std::vector<std::string>{CallInfo("EXT201", "0202", "201", "0"),
                                                CallInfo("EXT202", "5551234", "202", "1")}));
  // A new call of the same lines: the entries are updated, nothing more is pushed.
  Drop("calldata2", {"EXT201", "0x11", "201", ""});
  Drop("calldata3", {"EXT202", "0x11", "777", "0202"});
  const std::vector<CtiLineCall> lines = LineCalls();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].LineId, "EXT202");
  EXPECT_EQ(lines[1].Number, "777");
  EXPECT_EQ(lines[1].ShownNumber, "202");
  EXPECT_EQ(lines[0].ShownNumber, "201");
  EXPECT_EQ(Pushes().size(), 2u);
}

TEST_F(CtiFiles, DigitalExtensionGivesTheTrunkItsCallerOnce) {
  Drop("calldata0", {"CO 05", "0x20", "", ""});
  Drop("calldata1", {"DPT 201", "0x20", "5550000", ""});
  Drop("calldata2", {"DPT 201", "0x20", "5550000", ""});  // the trunk has its caller now
  Drop("calldata3", {"CODCS12345 77", "0x21", "", ""});
  Drop("calldata4", {"DPT", "0x21", "5551111", ""});  // no number past the 4th character
  ASSERT_TRUE(console.WaitFor([](const auto& p) { return p.size() == 2; }));
  EXPECT_EQ(Pushes(), (std::vector<std::string>{CallInfo("05", "5550000", "201", "1"),
                                                CallInfo("77", "5551111", "", "1")}));
  EXPECT_EQ(watcher.CtiCalls()[0].Caller, "5550000");
  // Ending the trunk's call removes its one entry, and the row.
  Drop("deletedata0", {"CO 05", "0x20", "5550000", ""});
  ASSERT_EQ(LineCalls().size(), 1u);
  EXPECT_EQ(LineCalls()[0].LineId, "CODCS12345 77");
  EXPECT_EQ(watcher.CtiCalls().size(), 3u);
}

TEST_F(CtiFiles, ANonExtensionLineGetsAnEntryForEveryCallAndLosesTheOldestAtItsEnd) {
  for (const char* id : {"0x1", "0x2"}) {
    Drop(std::string("calldata") + id, {"CO 05", id, "", ""});
    Drop(std::string("calldataD") + id, {"DPT 201", id, std::string("55500") + id, ""});
  }
  ASSERT_TRUE(console.WaitFor([](const auto& p) { return p.size() == 2; }));
  ASSERT_EQ(LineCalls().size(), 2u);
  EXPECT_EQ(LineCalls()[0].Number, "555000x2");  // updated when the newer came
  Drop("deletedata0", {"CO 05", "0x2", "", ""});
  EXPECT_EQ(LineCalls().size(), 1u);
  Drop("deletedata1", {"CO 05", "0x9", "", ""});  // no row matches: the entry goes all the same
  EXPECT_TRUE(LineCalls().empty());
}

TEST_F(CtiFiles, ChangedCallIdPairsAndOtherFilesAreOnlyConsumed) {
  Drop("calldata0", {"EXT201", "0x30", "201", ""});
  Drop("calldata1", {"EXT202", "0x31", "300", "202"});
  Drop("changedata0", {"EXT202", "0x99", "0x30", ""});  // matches no row
  EXPECT_EQ(watcher.CtiCalls()[1].CallId, "0x31");
  Drop("statedata0", {"EXT202", "connected", "300", "202"});
  Drop("changeindata0", {"EXT202", "300", "301", "202"});
  Drop("changeoutdata0", {"EXT202", "202", "203", "300"});
  EXPECT_TRUE(Pushes().empty());
  Drop("changedata1", {"EXT202", "0x31", "0x30", ""});
  ASSERT_TRUE(console.WaitFor([](const auto& p) { return p.size() == 2; }));
  EXPECT_EQ(Pushes()[1], CallInfo("EXT202", "300", "202", "1"));

  // Any name beginning "cal" is a new call; a short file gives empty fields past its end; other
  // names stay where they are.
  DropBytes("calXYZ", "EXT300" + std::string(44, ' ') + std::string("0x40\0garbage", 12));
  EXPECT_EQ(watcher.CtiCalls().back().LineId, "EXT300");
  EXPECT_EQ(watcher.CtiCalls().back().CallId, "0x40");
  EXPECT_EQ(watcher.CtiCalls().back().Caller, "");
  std::ofstream(dir / "numberqtKORVID_QT101603101") << "x";
  watcher.OnCtiFile("numberqtKORVID_QT101603101");
  EXPECT_TRUE(std::filesystem::exists(dir / "numberqtKORVID_QT101603101"));
  watcher.OnCtiFile("calldata77");  // already gone: dropped at once
}

TEST_F(CtiFiles, AGroupCallLeftToOneExtensionPairsItWithTheTrunk) {
  Drop("calldata0", {"CO 01", "0x50", "", ""});
  Drop("calldata1", {"GRP 1", "0x50", "5552222", ""});
  ASSERT_EQ(watcher.GroupCallIds().size(), 1u);
  EXPECT_EQ(watcher.CtiCalls()[0].Caller, "5552222");
  Drop("calldata2", {"EXT201", "0x50", "5552222", "201"});
  Drop("calldata3", {"EXT202", "0x50", "5552222", "202"});
  // The two extensions were paired as E lines.
  ASSERT_TRUE(console.WaitFor([](const auto& p) { return p.size() == 2; }));
  Drop("deletedata0", {"EXT202", "0x50", "5552222", "202"});
  // The trunk row became the current row: its group line is found again and remembered anew,
  // which ends the pairing there, with nothing told.
  ASSERT_EQ(watcher.GroupCallIds().size(), 1u);
  EXPECT_EQ(LineCalls().size(), 1u);  // EXT201's; EXT202's went with its end
  EXPECT_EQ(Pushes().size(), 2u);
  Drop("deletedata1", {"GRP 1", "0x50", "5552222", ""});
  Drop("deletedata2", {"EXT201", "0x50", "5552222", "201"});
  EXPECT_TRUE(watcher.GroupCallIds().empty());
}

TEST_F(CtiFiles, DcModeAppendsEveryCallAndPushesNothing) {
  Drop("calldata0", {"DC 01", "0x1", "100", "200"});
  EXPECT_TRUE(watcher.DcMode());
  Drop("calldata1", {"DC 01", "0x1", "100", "200"});
  Drop("calldata2", {"CO 05", "0x2", "", ""});
  Drop("calldata3", {"DPT 201", "0x2", "5550000", ""});
  EXPECT_EQ(watcher.CtiCalls().size(), 4u);
  Drop("deletedata0", {"DC 01", "0x7", "100", "200"});  // matched by line and parties
  EXPECT_EQ(watcher.CtiCalls().size(), 3u);
  EXPECT_TRUE(Pushes().empty());
}

TEST_F(CtiFiles, TablesStayWithinTheirCapsAndAgeOut) {
  form.OnlineConsoles.Unregister("127.0.0.1");
  for (int call = 0; call < 2500; ++call) {
    const std::string id = std::to_string(call);
    Drop("calldata" + id, {"CO " + id, id, "", ""});
    Drop("calldataD" + id, {"DPT " + id, id, "555", ""});
    Drop("calldataG" + id, {"GRP " + id, id, "555", ""});
  }
  EXPECT_EQ(watcher.CtiCalls().size(), CtiThread::kMaxCalls);
  EXPECT_EQ(watcher.CtiCalls().back().LineId, "GRP 2499");
  EXPECT_EQ(watcher.GroupCallIds().size(), CtiThread::kMaxGroupCallIds);
  EXPECT_EQ(LineCalls().size(), CtiThread::kMaxLineCalls);
  EXPECT_EQ(LineCalls().back().LineId, "CO 2499");

  clock.Advance(CtiThread::kMaxCallAge - 1min);
  Drop("statedata0", {"CO 1", "connected", "", ""});
  EXPECT_EQ(watcher.CtiCalls().size(), CtiThread::kMaxCalls);
  clock.Advance(2min);
  Drop("statedata1", {"CO 1", "connected", "", ""});
  EXPECT_TRUE(watcher.CtiCalls().empty());
  EXPECT_TRUE(watcher.GroupCallIds().empty());
  EXPECT_TRUE(LineCalls().empty());
}

}  // namespace
}  // namespace vl::server
