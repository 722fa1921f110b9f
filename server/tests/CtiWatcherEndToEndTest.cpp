// The real VLHttp in call-data mode 3 fed crafted call-event files in its folder: the call
// information pushed to a console, what a later login carries, and the bounds of its tables.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/ConsoleField.h"
#include "common/CtiEventRecord.h"
#include "common/SettingsFile.h"
#include "common/platform/ExchangeFile.h"
#include "server/tests/ServerFixture.h"
#include "tests/support/PushConsole.h"
#include "tests/support/RoadTools.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string CallInfo(std::string_view line, std::string_view number, std::string_view shown, std::string_view dir) {
  return PackField(line, 30) + PackField(number, 40) + PackField(shown, 40) + PackField(dir, 2);
}

class CtiWatcherEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto settings = DecodeSettingsFile(fixture.root.ReadFile("VLManager/data"), kDefaultSettingsKey);
    ASSERT_TRUE(settings);
    settings->SyncMode = 3;
    fixture.root.WriteFile("VLManager/data", EncodeSettingsFile(*settings, kDefaultSettingsKey));
    // The QC recorder's first line is the trunk "CO 05" as the consoles name it.
    std::string qc = fixture.root.ReadFile("VLManager/QC");
    Put(qc, 23, Padded("05", 16));
    fixture.root.WriteFile("VLManager/QC", qc);
  }

  // A console logged in before the server started (a restart of the modules).
  void KnownConsole(const std::string& address) {
    fixture.root.WriteFile("VLManager/ondata", char(address.size()) + address + char(5) + "admin");
    fixture.root.WriteFile("VLManager/restart", "");
  }

  void Drop(const std::string& name, const CtiEventFields& fields) {
    const auto bytes = EncodeCtiEventRecord(fields);
    ASSERT_FALSE(WriteExchangeFile(fixture.root.ServerDir() / name, std::span<const std::uint8_t>(bytes)));
  }
  bool Taken(const std::string& name) {
    return WaitUntil([&] { return !fs::exists(fixture.root.ServerDir() / name); }, 60s);
  }

  // The call information a login shows for the line named "05".
  LoginLine TrunkAtLogin(std::uint16_t port, std::uint16_t pushPort) {
    TestConsole console("127.0.0.3", port, pushPort);
    auto reply = console.Login("Administrator", fixture.adminPassword);
    EXPECT_TRUE(reply && reply->result == "1");
    if (!reply || reply->lines.size() < 31) return {};
    EXPECT_EQ(reply->lines[30].lineName, "05");
    return reply->lines[30];
  }

  std::vector<std::string> CallInfoPushes(PushConsole& console) { return PushBytes(console.Pushes(), 'c'); }

  FixtureRoot fixture;
};

TEST_F(CtiWatcherEndToEnd, PairedCallsArePushedAndShownAtLoginUntilTheyEnd) {
  KnownConsole("127.0.0.2");
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  PushConsole console("127.0.0.2", server.pushPort);
  auto pushed = [&](std::size_t n) {
    return console.WaitFor([&](const std::vector<ConsolePush>& p) {
      return std::count_if(p.begin(), p.end(), [](const ConsolePush& x) { return x.letter == 'c'; }) >=
             static_cast<long>(n);
    }, 60s);
  };

  // Two extensions of one call: the calling side, then the receiving side.
  Drop("calldata0", {"EXT201", "0x10", "201", ""});
  Drop("calldata1", {"EXT202", "0x10", "5551234", "0202"});
  ASSERT_TRUE(pushed(2));
  // A digital extension and its trunk; a trunk named by its DCS number.
  Drop("calldata2", {"CO 05", "0x20", "", ""});
  Drop("calldata3", {"DPT 201", "0x20", "5550000", ""});
  Drop("calldata4", {"CODCS12345 77", "0x21", "", ""});
  Drop("calldata5", {"DPT 300", "0x21", "5551111", ""});
  ASSERT_TRUE(pushed(4));
  EXPECT_EQ(CallInfoPushes(console),
            (std::vector<std::string>{CallInfo("EXT201", "0202", "201", "0"), CallInfo("EXT202", "5551234", "202", "1"),
                                      CallInfo("05", "5550000", "201", "1"), CallInfo("77", "5551111", "300", "1")}));
  for (const ConsolePush& p : console.Pushes()) EXPECT_EQ(p.bytes.size(), 112u);

  LoginLine trunk = TrunkAtLogin(server.port, server.pushPort);
  EXPECT_EQ(trunk.hasCall, "1");
  EXPECT_EQ(trunk.number, "5550000");
  EXPECT_EQ(trunk.shownNumber, "201");
  EXPECT_EQ(trunk.direction, "1");

  // A second call on the trunk: both of its entries show the newer; each end removes the oldest.
  Drop("calldata6", {"CO 05", "0x22", "", ""});
  Drop("calldata7", {"DPT 202", "0x22", "5552222", ""});
  ASSERT_TRUE(pushed(5));
  Drop("deletedata0", {"CO 05", "0x22", "5552222", ""});
  ASSERT_TRUE(Taken("deletedata0"));
  trunk = TrunkAtLogin(server.port, server.pushPort);
  EXPECT_EQ(trunk.hasCall, "1");
  EXPECT_EQ(trunk.number, "5552222");
  EXPECT_EQ(trunk.shownNumber, "202");

  // The first call on a "DC" line: from then on nothing pairs and nothing is pushed.
  Drop("calldata8", {"DC 01", "0x30", "100", "200"});
  Drop("calldata9", {"CO 05", "0x31", "", ""});
  Drop("calldata10", {"DPT 203", "0x31", "5553333", ""});
  Drop("deletedata1", {"CO 05", "0x20", "5550000", ""});
  // The end is handled after the pair before it: once the trunk shows no call, the pair is done.
  ASSERT_TRUE(WaitUntil([&] { return TrunkAtLogin(server.port, server.pushPort).hasCall == "0"; }, 60s));
  EXPECT_EQ(CallInfoPushes(console).size(), 5u);
}

TEST_F(CtiWatcherEndToEnd, TenThousandCallsWithoutTheirEndStayWithinTheCaps) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  for (int call = 0; call < 10000; ++call) {
    const std::string id = std::to_string(call);
    Drop("calldata" + id + "c", {"CO " + id, id, "", ""});
    Drop("calldata" + id + "d", {"DPT " + id, id, "555", ""});
  }
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& entry : fs::directory_iterator(fixture.root.ServerDir()))
      if (entry.path().filename().string().starts_with("cal")) return false;
    return true;
  }, 300s));
  const fs::path log = fixture.root.ManagerDir() / "VLHttp.log";
  ASSERT_TRUE(WaitUntil([&] { return ReadAll(log).find("more than 2000 line calls") != std::string::npos; }, 60s))
      << ReadAll(log);
  EXPECT_NE(ReadAll(log).find("more than 2000 calls without their end: the oldest are dropped"), std::string::npos);
  TestConsole console("127.0.0.3", server.port, server.pushPort);
  EXPECT_TRUE(console.Probe());
}

}  // namespace
}  // namespace vl::test
