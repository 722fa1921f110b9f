// Call-data mode 3 end to end: VLHttp starts VLCti, which replays the telephony script that the
// registry names; a console gets the call information of an internal call, and VLManager binds
// caller and extension of a trunk call to the QB recording of its line.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <gtest/gtest.h>

#include "common/ConsoleField.h"
#include "common/DeviceFile.h"
#include "common/Names.h"
#include "common/SettingsFile.h"
#include "common/ShippedDeviceFiles.h"
#include "common/WavHeader.h"
#include "common/platform/Clock.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/PushConsole.h"
#include "tests/support/RoadTools.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

constexpr const char* kQb = "KORVID_QB000001";

// A trunk call from 5551234 (Smith) to extension 201 on line "CO 05", and an internal call
// from 301 to 302; both end on cue.
constexpr const char* kScript = R"(line name="CO 05"
line name="EXT201"
line name="EXT301"
line name="EXT302"
new line=0 handle=1 id=0x1a caller=5551234 callername=Smith called=201
new line=1 handle=2 id=0x1a caller=5551234 callername=Smith called=201
new line=2 handle=3 id=0x2b caller=301
new line=3 handle=4 id=0x2b caller=301 called=302
state handle=1 state=connected
cue file="%CUE%"
state handle=1 state=idle
state handle=2 state=idle
state handle=3 state=idle
state handle=4 state=idle
)";

struct Row {
  std::string co, ext, number, callerId;
};

std::vector<Row> Calls(const fs::path& db) {
  std::vector<Row> rows;
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(raw);
    return rows;
  }
  sqlite3_busy_timeout(raw, 5000);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(raw, "SELECT CO, EXT, NUMBER, CALLERID FROM calls", -1, &s, nullptr) == SQLITE_OK) {
    auto text = [&](int i) {
      const unsigned char* t = sqlite3_column_text(s, i);
      return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (sqlite3_step(s) == SQLITE_ROW) rows.push_back({text(0), text(1), text(2), text(3)});
  }
  sqlite3_finalize(s);
  sqlite3_close(raw);
  return rows;
}

std::string PushOf(std::string_view line, std::string_view number, std::string_view shown, std::string_view dir) {
  return PackField(line, 30) + PackField(number, 40) + PackField(shown, 40) + PackField(dir, 2);
}

// The programs of the test, ended with it; the monitor too, which VLHttp leaves running.
struct Programs {
  ~Programs() {
    server.Terminate(5s);
    manager.Terminate(5s);
    for (const RunningProgram& cti : FindProcesses(monitor)) TerminateProcess(cti, 5s);
  }
  ProcessHandle manager, server;
  fs::path monitor;
};

TEST(CtiRoad, TheMonitorsEventsReachTheConsoleAndBindTheRecording) {
  InstallRoot root;
  Programs programs;
  programs.monitor = root.ServerDir() / "VLCti";
  const fs::path manager = root.InstallProgram("VLManager", "VLManager");
  const fs::path server = root.InstallProgram("VLHttp", "VLHttpServer");
  root.InstallProgram("VLCti", "VLHttpServer");

  UsersAndSettingsFile settings;
  settings.Users.push_back({"admin", "", "", "", true, true, true, true});
  fs::create_directories(root / "store");
  settings.StorageFolder = (root / "store").string();
  settings.DatabaseFolder = root.ManagerDir().string();
  settings.DatabaseMode = true;
  settings.MinCallSeconds = 1;
  settings.SyncMode = 3;
  settings.CtiLogging = true;
  ASSERT_FALSE(WriteExchangeFile(root.ManagerDir() / "data", EncodeSettingsFile(settings, kDefaultSettingsKey)));

  std::vector<std::uint8_t> qb = ShippedDeviceFile(DeviceFileKind::Qb);
  const std::string serial = EncodeSerialField(kQb);
  std::copy(serial.begin(), serial.end(), qb.begin() + kSerialOffset);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string name = EncodeLineNameField(i == 0 ? "05" : "06");
    std::copy(name.begin(), name.end(), qb.begin() + static_cast<long>(*LineNameOffset(DeviceFileKind::Qb, i)));
  }
  root.WriteFile("VLManager/QB", std::string(qb.begin(), qb.end()));

  std::string script = kScript;
  const fs::path cue = root / "end-the-calls";
  script.replace(script.find("%CUE%"), 5, cue.string());
  root.WriteFile("telephony.txt", script);
  Registry registry(root.RegistryFile());
  ASSERT_FALSE(registry.SetString(names::kCtiRegistryKey, names::kCtiProviderValue, "replay"));
  ASSERT_FALSE(registry.SetString(names::kCtiRegistryKey, names::kCtiScriptValue, (root / "telephony.txt").string()));

  // The console was logged in before the modules restarted, and listens already.
  PushConsole console("127.0.0.2", 0);
  root.WriteFile("VLManager/ondata", std::string(1, 9) + "127.0.0.2" + std::string(1, 5) + "admin");
  root.WriteFile("VLManager/restart", "");

  programs.manager = SpawnProcess(manager);
  ASSERT_TRUE(programs.manager.Valid());
  ASSERT_TRUE(WaitUntil([&] { return ReadAll(root.ManagerDir() / "VLManager.log").find("VLManager started") !=
                                     std::string::npos; }, 60s));

  const std::uint16_t port = FreePort();
  setenv("VOCALON_SERVER_PORT", std::to_string(port).c_str(), 1);
  setenv("VOCALON_PUSH_PORT", std::to_string(console.PushPort()).c_str(), 1);
  setenv("VOCALON_SERVER_ADDRESS", "127.0.0.1", 1);
  programs.server = SpawnProcess(server);
  unsetenv("VOCALON_SERVER_PORT");
  unsetenv("VOCALON_PUSH_PORT");
  unsetenv("VOCALON_SERVER_ADDRESS");
  ASSERT_TRUE(programs.server.Valid());

  ASSERT_TRUE(console.WaitFor([](const std::vector<ConsolePush>& p) {
    return std::count_if(p.begin(), p.end(), [](const ConsolePush& x) { return x.letter == 'c'; }) >= 2;
  }, 60s)) << ReadAll(root.ManagerDir() / "VLCtiMonitor.log");
  EXPECT_EQ(PushBytes(console.Pushes(), 'c'), (std::vector<std::string>{PushOf("EXT301", "302", "301", "0"), PushOf("EXT302", "301", "302", "1")}));

  // VLManager has taken the calls' files; it publishes the paired row at the trunk call's end
  // only once the row has stood for more than a second (a shorter one was a first guess).
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& e : fs::directory_iterator(root.ServiceDir()))
      if (e.path().filename().string().starts_with("calldata")) return false;
    return true;
  }, 60s));
  std::this_thread::sleep_for(1200ms);
  root.WriteFile("end-the-calls", "");

  // The trunk call's row is published once its call ended.
  const fs::path ctiLog = root.ManagerDir() / std::string(names::kCtiLog);
  ASSERT_TRUE(WaitUntil([&] { return ReadAll(ctiLog).find("5551234 Smith") != std::string::npos; }, 60s))
      << ReadAll(root.ManagerDir() / "VLManager.log");

  // The line's recording, of the last seconds.
  const LocalTime t = ToLocalTime(system_clock::now() - 10s);
  char name[64];
  std::snprintf(name, sizeof name, "%02d.%02d.%04d %02d %02d %02d %s - 1.wav", t.day, t.month, t.year, t.hour,
                t.minute, t.second, kQb);
  const std::size_t audio = 5 * 16000;
  const std::vector<std::uint8_t> header = BuildStereoHeader(kTagAlaw, static_cast<std::uint32_t>(audio));
  root.WriteFile("VLManager/TempData/3" + std::string(name),
                 std::string(header.begin(), header.end()) + std::string(audio, 'U'));
  fs::rename(root.TempDataDir() / ("3" + std::string(name)), root.TempDataDir() / ("0" + std::string(name)));

  ASSERT_TRUE(WaitUntil([&] { return Calls(root.ManagerDir() / "Records.db").size() == 1; }, 60s))
      << ReadAll(root.ManagerDir() / "VLManager.log");
  const Row row = Calls(root.ManagerDir() / "Records.db")[0];
  EXPECT_EQ(row.co, "05");
  EXPECT_EQ(row.ext, "201");
  EXPECT_EQ(row.number, "incoming");
  EXPECT_EQ(row.callerId, "5551234 Smith");

  // VLCti ran as VLHttp's child, logged its lines to its own log, and left VLCti.log to VLManager.
  const std::string monitorLog = ReadAll(root.ManagerDir() / std::string(names::kCtiMonitorLog));
  EXPECT_NE(monitorLog.find("Линия: CO 05"), std::string::npos) << monitorLog;
  EXPECT_EQ(ReadAll(ctiLog).find("Линия"), std::string::npos);
  EXPECT_FALSE(FindProcesses(root.ServerDir() / "VLCti").empty());
}

}  // namespace
}  // namespace vl::test
