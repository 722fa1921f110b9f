// The whole road of a call as an operator sees it: an emulated QT recorder, the real VLService,
// VLManager and VLHttp in a freshly seeded install root, and the real VLConsole program on a
// private X display, driven by keys and clicks. The call shows on its line, arrives in the
// records grid and plays to its end; unplugged, the recorder's block turns to "ОТКЛЮЧЕНО".
// Screenshots and the console's log are left in <build>/test-output/console-on-screen for a
// person to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/Names.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/WavHeader.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "common/platform/Socket.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/RoadTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/XDisplay.h"
#include "tools/recorder-emulator/EmulatedDevice.h"
#include "tools/recorder-emulator/QtScenarioSource.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSerial = "KORVID_QT101603";
const std::string kPassword = "road-42";

// Line 2 goes off hook and dials 5551234; the call counts as outgoing 3.5 s after the line
// became active and is recorded from then on, so the hang-up at 30 s leaves about 26.5 s:
// over the 5 s kept here, and long enough for the records query to be made while it lasts,
// also on a loaded machine.
const char* const kOutgoingCall =
    "0     2 on\n"
    "700   2 tone 500 425\n"
    "1200  2 dtmf 5551234 on=70 off=90\n"
    "3000  2 speech 27000\n"
    "30000 2 off\n";
constexpr std::int32_t kMinCallSeconds = 5;

// The background of a busy line's cells in the lines grid, and a lit lamp of a device picture.
constexpr std::uint8_t kBusyGreen[3] = {170, 235, 170};
constexpr std::uint8_t kLampOn[3] = {60, 180, 60};
// Where the window puts its pages, the records grid's header and row heights, and the
// "НОВЫЙ ЗАПРОС" item of its left menu (window coordinates).
constexpr int kPageLeft = 261, kPageTop = 35, kHeaderHeight = 31, kRowHeight = 19;
constexpr int kNewQueryX = 40, kNewQueryY = 318;
constexpr int kDevicesX = 40, kDevicesY = 216;

// The folder a person looks into after a run: what the last run left, passed or failed.
void Publish(const fs::path& from) {
  const fs::path folder = TestOutputDir() / "console-on-screen";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  for (const char* name : {"console.log", "line-busy.png", "records.png", "query.png", "player.png", "device-off.png"})
    if (fs::exists(from / name)) fs::copy_file(from / name, folder / name, ec);
}

class ConsoleOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> missing = MissingDisplayTools();
    if (!missing.empty()) {
      std::string names;
      for (const auto& m : missing) names += " " + m;
      GTEST_SKIP() << "needs" << names << " (scripts/install-deps installs them)";
    }
    bus_ = root_ / "usb-emulator";
    fs::create_directories(bus_);
    setenv(std::string(names::kUsbEmulatorEnv).c_str(), bus_.c_str(), 1);
    serverPort_ = FreePort("127.0.0.1");
    pushPort_ = FreePort("");
    // The server and the console read the same two variables.
    setenv(names::kServerPortEnv, std::to_string(serverPort_).c_str(), 1);
    setenv(names::kPushPortEnv, std::to_string(pushPort_).c_str(), 1);
    setenv("VOCALON_SERVER_ADDRESS", "127.0.0.1", 1);

    service_ = root_.InstallProgram("VLService", "VLService");
    root_.InstallProgram("VLManager", "VLManager");
    root_.InstallProgram("VLHttp", "VLHttpServer");
    const fs::path manager = root_.ManagerDir();
    ASSERT_EQ(RunTool("vl-seed-root", {root_.Path().string(), "--qt-recorder", kSerial}), 0);
    ASSERT_EQ(RunTool("vl-create-records-db", {(manager / names::kRecordsDb).string()}), 0);
    ASSERT_EQ(RunTool("MakeLanguageDb", {(manager / names::kLanguageDb).string()}), 0);

    // The administrator gets a password to type, and calls of 5 s are kept.
    const SettingsKey key = LoadSettingsKey(Registry(root_.RegistryFile()));
    const std::string dataFile = (manager / names::kSettingsFile).string();
    auto settings = LoadSettingsFile(dataFile, key);
    ASSERT_TRUE(settings) << settings.error();
    ASSERT_FALSE(settings->Users.empty());
    settings->Users[0].Password = kPassword;
    settings->MinCallSeconds = kMinCallSeconds;
    ASSERT_TRUE(SaveSettingsFile(dataFile, *settings, key));
  }

  void TearDown() override {
    // The console goes before its display does.
    if (console_.Valid()) console_.Terminate(10s);
    display_.reset();
    if (fs::exists(home_ / "out")) Publish(home_ / "out");
    device_.reset();
    if (serviceProcess_.Valid()) serviceProcess_.Terminate(30s);
    for (const char* program : {"VLManager", "VLHttp"})
      for (const RunningProgram& p : FindProgramsUnderRoot(root_.Path(), program)) {
        ProcessHandle h = ProcessHandle::Open(p.pid);
        if (h.Valid()) h.Terminate(5s);
      }
  }

  std::string ConsoleLog() const { return ReadAll(consoleLog_); }
  bool LogHas(const std::string& text) const { return ConsoleLog().find(text) != std::string::npos; }
  // The `size` characters that follow the first `before` in the log, when `after` follows them.
  std::optional<std::string> LogField(const std::string& before, std::size_t size, const std::string& after) const {
    const std::string log = ConsoleLog();
    std::size_t at = log.find(before);
    if (at == std::string::npos || log.size() < at + before.size() + size) return std::nullopt;
    std::string field = log.substr(at + before.size(), size);
    if (log.compare(at + before.size() + size, after.size(), after) != 0) return std::nullopt;
    return field;
  }

  InstallRoot root_;
  TempDir home_;
  fs::path bus_, service_, consoleLog_;
  std::uint16_t serverPort_ = 0, pushPort_ = 0;
  ProcessHandle serviceProcess_, console_;
  std::unique_ptr<emu::EmulatedDevice> device_;
  std::unique_ptr<XDisplay> display_;
};

TEST_F(ConsoleOnScreen, CallShowsOnItsLineArrivesInTheGridAndPlays) {
  // Gathered here while the test runs, so that parallel runs never share a file.
  const fs::path out = home_ / "out";
  fs::create_directories(out);
  std::error_code ec;
  serviceProcess_ = SpawnProcess(service_, {}, {}, &ec);
  ASSERT_TRUE(serviceProcess_.Valid()) << ec.message();
  ASSERT_TRUE(WaitUntil(
      [&] {
        TcpStream probe;
        return !probe.Connect("127.0.0.1", serverPort_, 100ms) && ServerOfRootListens(root_, serverPort_);
      },
      30s))
      << "VLHttp did not open its request port";

  display_ = std::make_unique<XDisplay>(home_ / "x");
  XDisplay& display = *display_;
  ASSERT_TRUE(display.Started()) << display.Error();

  // The console remembers user and server from its last run (in this test program's home).
  const fs::path data = getenv("XDG_DATA_HOME");
  fs::create_directories(data / names::kConsoleDataFolder);
  std::ofstream(data / names::kConsoleDataFolder / names::kConsoleUserFile) << "Administrator";
  std::ofstream(data / names::kConsoleDataFolder / names::kConsoleHostFile) << "127.0.0.1";
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Qt's own allocations outlive the program's end; leaks are not what this test looks at.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  consoleLog_ = out / "console.log";
  SpawnOptions options;
  options.outputFile = consoleLog_;
  console_ = SpawnProcess(BuiltProgramsDir() / "VLConsole", {}, options, &ec);
  ASSERT_TRUE(console_.Valid()) << ec.message();

  // Log in: the password into its field, then Enter.
  auto login = display.WaitForWindow("^Подключение к серверу$", 60s);
  ASSERT_TRUE(login) << "no login dialog; console log:\n" << ConsoleLog();
  ASSERT_TRUE(display.Focus(*login));
  ASSERT_TRUE(display.Click(*login, 150, 107));
  ASSERT_TRUE(display.Type(kPassword));
  ASSERT_TRUE(display.Key("Return"));
  auto window = display.WaitForWindow("^VLConsole$", 60s);
  ASSERT_TRUE(window) << "no main window after the login; console log:\n" << ConsoleLog();
  auto geometry = display.Geometry(*window);
  ASSERT_TRUE(geometry);
  EXPECT_TRUE(display.FindWindows("^Подключение к серверу$").empty()) << "the login dialog stayed";
  EXPECT_FALSE(LogHas("cannot listen")) << ConsoleLog();

  auto pixels = [&](const std::uint8_t (&colour)[3]) {
    auto shot = display.Capture();
    return shot ? shot->CountColour(colour[0], colour[1], colour[2], *geometry) : 0;
  };
  auto busyPixels = [&] { return pixels(kBusyGreen); };
  EXPECT_EQ(busyPixels(), 0u) << "a line is busy before any call";

  // The call. Its line turns green and shows the dialled number.
  std::string error;
  auto source = emu::QtScenarioSource::Create(kOutgoingCall, error);
  ASSERT_TRUE(source) << error;
  device_ = std::make_unique<emu::EmulatedDevice>(bus_, kSerial, std::move(source));
  ASSERT_TRUE(device_->Attach(error)) << error;
  // An outgoing call shows its number after "Исх.:" in the direction column.
  const std::string lineBusy = kSerial + " line 2 busy";
  const std::string numberShown = kSerial + " line 2 shows \"\" \"Исх.: 5551234\"";
  ASSERT_TRUE(WaitUntil([&] { return LogHas(lineBusy); }, 30s)) << "the line never turned busy:\n" << ConsoleLog();
  ASSERT_TRUE(WaitUntil([&] { return LogHas(numberShown); }, 20s)) << "no number on the line:\n" << ConsoleLog();
  // The digits come one push each; the whole number is the one left standing.
  const std::string log = ConsoleLog();
  const std::size_t lastShown = log.rfind(kSerial + " line 2 shows ");
  EXPECT_EQ(log.compare(lastShown, numberShown.size(), numberShown), 0) << log;
  // A row of cells in the busy colour (what a person sees: line 2 green, the number in it).
  std::size_t green = 0;
  EXPECT_TRUE(WaitUntil([&] { return (green = busyPixels()) > 1000; }, 5s)) << green << " busy pixels";
  EXPECT_GT(pixels(kLampOn), 0u) << "the connected recorder's lamps are not lit";
  EXPECT_TRUE(display.SavePng(out / "line-busy.png"));

  // The records query of today while the call goes on: nothing yet.
  ASSERT_TRUE(display.Click(*window, kNewQueryX, kNewQueryY));
  auto query = display.WaitForWindow("^Поиск записей$", 20s);
  ASSERT_TRUE(query) << "no query dialog";
  ASSERT_TRUE(display.Focus(*query));
  ASSERT_TRUE(display.Key("Return"));
  EXPECT_TRUE(WaitUntil([&] { return display.Title(*window) == "VLConsole - 0 Записей"; }, 30s))
      << "caption: " << display.Title(*window);
  EXPECT_FALSE(LogHas(kSerial + " line 2 free")) << "the call ended before the query was shown";

  // The call ends and is stored; its record appears in the grid's first row.
  std::optional<std::string> added;
  ASSERT_TRUE(WaitUntil([&] { return (added = LogField("new record Line 2 ", 19, " shown in row 1")).has_value(); },
                        60s))
      << "no new record in the grid:\n" << ConsoleLog();
  const std::string when = *added;  // "dd.mm.yyyy hh mm ss"
  EXPECT_TRUE(LogHas(kSerial + " line 2 free"));
  // The row is drawn: its band holds text where the empty grid was blank.
  const WindowGeometry firstRow{geometry->x + kPageLeft, geometry->y + kPageTop + 1 + kHeaderHeight,
                                geometry->width - kPageLeft - 20, kRowHeight};
  std::size_t ink = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        auto shot = display.Capture();
        if (!shot) return false;
        ink = 0;
        for (std::uint8_t level = 0; level < 64; ++level) ink += shot->CountColour(level, level, level, firstRow);
        return ink > 50;
      },
      10s))
      << ink << " dark pixels in the first row";
  EXPECT_TRUE(display.SavePng(out / "records.png"));

  // The query dialog over the records it would replace; Escape leaves them as they are.
  ASSERT_TRUE(display.Click(*window, kNewQueryX, kNewQueryY));
  query = display.WaitForWindow("^Поиск записей$", 20s);
  ASSERT_TRUE(query) << "no query dialog over the records";
  EXPECT_TRUE(display.SavePng(out / "query.png"));
  ASSERT_TRUE(display.Focus(*query));
  ASSERT_TRUE(display.Key("Escape"));
  EXPECT_TRUE(WaitUntil([&] { return display.FindWindows("^Поиск записей$").empty(); }, 10s));

  // Stored where VLManager keeps it, with its row in the database.
  const std::string day = when.substr(6, 4) + when.substr(3, 2) + when.substr(0, 2);
  const std::string clock = when.substr(11, 2) + when.substr(14, 2) + when.substr(17, 2);
  const fs::path stored = root_.ManagerDir() / names::kVoiceData / day / ("Line 2" + clock + ".wav");
  const std::string storedBytes = ReadAll(stored);
  ASSERT_FALSE(storedBytes.empty()) << stored;
  auto header = ParseRecordingHeader(std::span(reinterpret_cast<const std::uint8_t*>(storedBytes.data()),
                                               storedBytes.size()));
  ASSERT_TRUE(header) << stored;
  ASSERT_GT(header->format.avgBytesPerSec, 0u);
  const std::int64_t storedMs = std::int64_t{header->dataSize} * 1000 / header->format.avgBytesPerSec;
  EXPECT_GT(storedMs, kMinCallSeconds * 1000);

  // A double click on the row plays it to its end.
  ASSERT_TRUE(display.Click(*window, kPageLeft + 150, kPageTop + 1 + kHeaderHeight + kRowHeight / 2, 2));
  // The player is a window of its own with the plain caption (the main one counts records now).
  EXPECT_TRUE(WaitUntil(
      [&] {
        auto players = display.FindWindows("^VLConsole$");
        return std::any_of(players.begin(), players.end(), [&](const std::string& w) { return w != *window; });
      },
      30s))
      << "no player window";
  EXPECT_TRUE(display.SavePng(out / "player.png"));
  std::optional<std::string> played;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string log = ConsoleLog();
        std::size_t at = log.find("played to the end (");
        if (at == std::string::npos || log.find(" ms)", at) == std::string::npos) return false;
        played = log.substr(at + 19, log.find(" ms)", at) - at - 19);
        return true;
      },
      std::chrono::milliseconds(storedMs) + 60s))
      << "the player did not reach the end:\n" << ConsoleLog();
  const std::int64_t playedMs = std::stoll(*played);
  EXPECT_NEAR(static_cast<double>(playedMs), static_cast<double>(storedMs), 250.0);

  // Unplugged, the recorder's block reads "ОТКЛЮЧЕНО" and its lamps go out with its rows.
  ASSERT_TRUE(display.Click(*window, kDevicesX, kDevicesY));
  EXPECT_TRUE(WaitUntil([&] { return pixels(kLampOn) > 0; }, 10s)) << "no lit lamp on the devices page";
  device_.reset();
  EXPECT_TRUE(WaitUntil([&] { return pixels(kLampOn) == 0; }, 30s)) << "the lamps stayed lit";
  EXPECT_TRUE(display.SavePng(out / "device-off.png"));

  EXPECT_TRUE(console_.Running()) << "the console ended:\n" << ConsoleLog();
  EXPECT_EQ(ConsoleLog().find("AddressSanitizer"), std::string::npos) << ConsoleLog();
}

}  // namespace
}  // namespace vl::test
