// The whole road of a call without hardware: an emulated QT recorder, the real VLService,
// VLManager and VLHttp in a freshly seeded install root, and a console that watches the call
// and fetches its recording.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Names.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/platform/FileModes.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "common/platform/ServiceControl.h"
#include "common/platform/Socket.h"
#include "tests/ServiceFixture.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/PushConsole.h"
#include "tests/support/RoadTools.h"
#include "tests/support/TestConsole.h"
#include "tools/recorder-emulator/EmulatedDevice.h"
#include "tools/recorder-emulator/QtScenarioSource.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSerial = "KORVID_QT101603";
const std::string kConsoleAddress = "127.0.0.7";

// Line 2 goes off hook and dials; the call counts as outgoing 3.5 s after the line became
// active and is recorded from then on, so a hang-up at 6 s leaves about 2.4 s of recording:
// just over the 2 s kept here, and over the 16000 bytes from which the dialled number is bound.
const char* const kOutgoingCall =
    "0    2 on\n"
    "700  2 tone 500 425\n"
    "1200 2 dtmf 5551234 on=70 off=90\n"
    "3000 2 speech 3000\n"
    "6000 2 off\n";
constexpr std::int32_t kMinCallSeconds = 2;

// The pushes as letters and field texts, for failure messages.
std::string Described(const std::vector<ReceivedPush>& pushes) {
  std::string out;
  for (const ReceivedPush& p : pushes) {
    out += "\n  ";
    out += p.letter;
    for (const std::string& f : p.fields) out += " [" + f + "]";
  }
  return out;
}

struct CallRow {
  std::string co, date, time, length, number;
};

std::vector<CallRow> CallRows(const fs::path& database) {
  std::vector<CallRow> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT CO, \"DATE\", \"TIME\", LENGTH, NUMBER FROM calls", -1, &s, nullptr) ==
        SQLITE_OK) {
      auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
      };
      while (sqlite3_step(s) == SQLITE_ROW) rows.push_back({text(0), text(1), text(2), text(3), text(4)});
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return rows;
}

class FullRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = root_ / "usb-emulator";
    fs::create_directories(bus_);
    setenv(std::string(names::kUsbEmulatorEnv).c_str(), bus_.c_str(), 1);
    serverPort_ = FreePort("127.0.0.1");
    pushPort_ = FreePort(kConsoleAddress);
    setenv("VOCALON_SERVER_PORT", std::to_string(serverPort_).c_str(), 1);
    setenv("VOCALON_PUSH_PORT", std::to_string(pushPort_).c_str(), 1);
    setenv("VOCALON_SERVER_ADDRESS", "127.0.0.1", 1);

    // The root as scripts/install-root leaves it.
    service_ = root_.InstallProgram("VLService", "VLService");
    root_.InstallProgram("VLManager", "VLManager");
    root_.InstallProgram("VLHttp", "VLHttpServer");
    const fs::path manager = root_.ManagerDir();
    ASSERT_EQ(RunTool("vl-seed-root", {root_.Path().string(), "--qt-recorder", kSerial}), 0);
    ASSERT_EQ(RunTool("vl-create-records-db", {(manager / names::kRecordsDb).string()}), 0);
    ASSERT_EQ(RunTool("MakeLanguageDb", {(manager / names::kLanguageDb).string()}), 0);
  }

  // Starts VLService, which starts VLManager and then VLHttp; returns once VLHttp listens.
  void StartService() {
    std::error_code ec;
    process_ = SpawnProcess(service_, {}, {}, &ec);
    ASSERT_TRUE(process_.Valid()) << ec.message();
    ASSERT_TRUE(WaitUntil(
        [&] {
          TcpStream probe;
          return !probe.Connect("127.0.0.1", serverPort_, 100ms) && ServerOfRootListens(root_, serverPort_);
        },
        30s))
        << "VLHttp did not open its request port";
  }

  // Shorter calls kept than the shipped 10 s, so the call need not last long.
  void KeepShortCalls() {
    const SettingsKey key = LoadSettingsKey(Registry(root_.RegistryFile()));
    const std::string dataFile = (root_.ManagerDir() / names::kSettingsFile).string();
    auto settings = LoadSettingsFile(dataFile, key);
    ASSERT_TRUE(settings) << settings.error();
    settings->MinCallSeconds = kMinCallSeconds;
    ASSERT_TRUE(SaveSettingsFile(dataFile, *settings, key));
  }

  // The recorder plugged in, playing kOutgoingCall on line 2.
  void PlayOutgoingCall() {
    std::string error;
    auto source = emu::QtScenarioSource::Create(kOutgoingCall, error);
    ASSERT_TRUE(source) << error;
    device_ = std::make_unique<emu::EmulatedDevice>(bus_, kSerial, std::move(source));
    ASSERT_TRUE(device_->Attach(error)) << error;
  }

  void TearDown() override {
    device_.reset();
    if (process_.Valid()) process_.Terminate(30s);
    // Whatever the service left running (it ends its children on its way out).
    for (const char* program : {"VLManager", "VLHttp"})
      for (const RunningProgram& p : FindProgramsUnderRoot(root_.Path(), program)) {
        ProcessHandle h = ProcessHandle::Open(p.pid);
        if (h.Valid()) h.Terminate(5s);
      }
  }

  InstallRoot root_;
  fs::path bus_, service_;
  std::uint16_t serverPort_ = 0, pushPort_ = 0;
  ProcessHandle process_;
  std::unique_ptr<emu::EmulatedDevice> device_;
};

TEST_F(FullRoad, SeededRootHoldsTheAdministratorAndKeepsWhatItHasOnASecondRun) {
  const SettingsKey key = LoadSettingsKey(Registry(root_.RegistryFile()));
  auto settings = LoadSettingsFile((root_.ManagerDir() / names::kSettingsFile).string(), key);
  ASSERT_TRUE(settings) << settings.error();
  ASSERT_EQ(settings->Users.size(), 1u);
  EXPECT_EQ(settings->Users[0].UserName, "Administrator");
  EXPECT_EQ(settings->Users[0].Password, "");
  EXPECT_TRUE(settings->DatabaseMode);
  EXPECT_EQ(settings->StorageFolder, root_.ManagerDir().string());
  EXPECT_EQ(settings->DatabaseFolder, root_.ManagerDir().string());
  EXPECT_EQ(settings->MinCallSeconds, 10);
  EXPECT_EQ(Registry(root_.RegistryFile()).GetString(std::string(names::kRegistryRoot), "path"),
            root_.Path().string());
  // The folder of the QT4 line messages, open to its group, which files made there keep.
  const auto messages = fs::status(root_.ManagerDir() / names::kMessagesFolder);
  EXPECT_TRUE(fs::is_directory(messages));
  EXPECT_EQ(messages.permissions() & fs::perms::all, fs::perms::owner_all | fs::perms::group_all);
  EXPECT_TRUE((messages.permissions() & fs::perms::set_gid) != fs::perms::none);

  // A root in use: its settings and its QT file changed; seeding again keeps both.
  settings->MinCallSeconds = 30;
  ASSERT_TRUE(SaveSettingsFile((root_.ManagerDir() / names::kSettingsFile).string(), *settings, key));
  root_.WriteFile("VLManager/QT", "in use");
  const std::string data = root_.ReadFile("VLManager/data");
  ASSERT_EQ(RunTool("vl-seed-root", {root_.Path().string()}), 0);
  EXPECT_EQ(root_.ReadFile("VLManager/data"), data);
  EXPECT_EQ(root_.ReadFile("VLManager/QT"), "in use");
}

TEST_F(FullRoad, ConsoleWatchesAnOutgoingCallAndDownloadsItsRecording) {
  ASSERT_NO_FATAL_FAILURE(KeepShortCalls());

  ASSERT_NO_FATAL_FAILURE(StartService());

  TestConsole console(kConsoleAddress, serverPort_, pushPort_);
  console.SetPushLayout('b', {30, 2}, true);
  console.SetPushLayout('d', {2, 30, 2}, true);
  console.SetPushLayout('k', {30, 2, 40, 30, 2}, false);
  console.SetPushLayout('a', {30, 2, 30, 30, 10, 35, 100, 30, 3}, true);
  ASSERT_TRUE(console.StartPushListener());
  std::optional<LoginReplyData> login = console.Login("Administrator", "");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->result, "1");
  auto line = std::find_if(login->lines.begin(), login->lines.end(),
                           [](const LoginLine& l) { return l.serial == kSerial && l.lineName == "Line 2"; });
  EXPECT_NE(line, login->lines.end()) << "the seeded recorder's line 2 is not in the login reply";

  ASSERT_NO_FATAL_FAILURE(PlayOutgoingCall());

  auto seen = [&](char letter, const std::function<bool(const ReceivedPush&)>& match) {
    return WaitUntil(
        [&] {
          auto pushes = console.Pushes();
          return std::any_of(pushes.begin(), pushes.end(),
                             [&](const ReceivedPush& p) { return p.letter == letter && match(p); });
        },
        30s);
  };
  // Line pushes number the line "2"; the new record carries the recording's "02".
  auto onLine2 = [](std::size_t serialField, const char* line = "2") {
    return [serialField, line](const ReceivedPush& p) {
      return p.fields.size() > serialField + 1 && p.fields[serialField] == kSerial && p.fields[serialField + 1] == line;
    };
  };
  EXPECT_TRUE(seen('b', onLine2(0))) << "no call begin; pushes:" << Described(console.Pushes());
  EXPECT_TRUE(seen('k', [](const ReceivedPush& p) {
    return p.fields.size() == 5 && p.fields[0] == kSerial && p.fields[1] == "2" && p.fields[2] == "5551234" &&
           p.fields[4] == "0";
  })) << "no dialled number";
  EXPECT_TRUE(seen('d', onLine2(1))) << "no call end";
  ASSERT_TRUE(seen('a', onLine2(0, "02"))) << "no new record; pushes:" << Described(console.Pushes());

  ReceivedPush record;
  for (const ReceivedPush& p : console.Pushes())
    if (p.letter == 'a') record = p;
  ASSERT_EQ(record.fields.size(), 9u);
  EXPECT_EQ(record.fields[2], "Line 2");
  EXPECT_EQ(record.fields[5], "5551234");
  const std::string when = record.fields[3];  // "dd.mm.yyyy hh mm ss"
  ASSERT_EQ(when.size(), 19u);

  // Stored per day under VoiceData as line name and start time.
  const std::string day = when.substr(6, 4) + when.substr(3, 2) + when.substr(0, 2);
  const std::string clock = when.substr(11, 2) + when.substr(14, 2) + when.substr(17, 2);
  const fs::path stored = root_.ManagerDir() / names::kVoiceData / day / ("Line 2" + clock + ".wav");
  const std::string storedBytes = ReadAll(stored);
  ASSERT_GT(storedBytes.size(), kMinCallSeconds * 8000u + 44u) << stored;

  ConsoleConnection download = console.Request('i');
  ASSERT_TRUE(download.IsOpen());
  ASSERT_TRUE(download.Send(ConsoleFieldBytes("Line 2", 30) + ConsoleFieldBytes(when, 30) +
                            ConsoleFieldBytes("", 50) + ConsoleFieldBytes("", 50)));
  std::optional<std::string> downloaded = download.ReadUntilClose(20s);
  ASSERT_TRUE(downloaded);
  EXPECT_TRUE(*downloaded == storedBytes) << "downloaded " << downloaded->size() << " bytes of "
                                          << storedBytes.size();

  std::vector<CallRow> rows = CallRows(root_.ManagerDir() / names::kRecordsDb);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].co, "Line 2");
  EXPECT_EQ(rows[0].date, day);
  EXPECT_EQ(rows[0].time, when.substr(11, 2) + ":" + when.substr(14, 2) + ":" + when.substr(17, 2));
  EXPECT_EQ(rows[0].number, "5551234");
  // Nothing is left behind in TempData but the notices the server has not yet taken.
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(root_.TempDataDir() / ("0" + when + " " + kSerial + " - 2.wav")); },
                        5s));

  process_.Signal(SIGTERM);
  ASSERT_TRUE(process_.Wait(30s));
  EXPECT_EQ(process_.ExitStatus(), 0);
}

// Modes of every entry below the root that are more open than the install root allows:
// folders 2770, the call database and its companions 0660, logs 0640, the secrets 0600,
// and nothing else open to other users. The emulator bus belongs to the test.
std::vector<std::string> ModeFaults(const fs::path& root, const fs::path& skip) {
  std::vector<std::string> faults;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st{};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    const mode_t mode = st.st_mode & 07777;
    const std::string name = it->path().filename().string();
    std::optional<mode_t> exact;
    if (S_ISDIR(st.st_mode)) exact = kRootFolderMode;
    else if (name == names::kRecordsDb || name == std::string(names::kRecordsDb) + "-wal" ||
             name == std::string(names::kRecordsDb) + "-shm")
      exact = kSharedFileMode;
    else if (it->path().extension() == ".log") exact = kLogFileMode;
    else if (name == names::kSettingsFile || name == "sql server.ini" || name == "ondata") exact = kSecretFileMode;
    if ((exact && mode != *exact) || (mode & 0007)) {
      char text[16];
      std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
      faults.push_back(fs::relative(it->path(), root).string() + " " + text);
    }
  }
  return faults;
}

TEST_F(FullRoad, InstallRootModesHoldAfterTheProgramsRan) {
  // Laid out by the script over what SetUp made, as a second run over a root in use would.
  std::optional<CommandResult> installed =
      RunCommand("/bin/bash",
                 {(SourceDir() / "scripts/install-root").string(), BuiltProgramsDir().string(),
                  root_.Path().string(), "--qt-recorder", kSerial},
                 120s);
  ASSERT_TRUE(installed);
  ASSERT_EQ(installed->exitStatus, 0) << installed->output;
  EXPECT_EQ(ModeFaults(root_.Path(), bus_), std::vector<std::string>{});

  ASSERT_NO_FATAL_FAILURE(KeepShortCalls());

  // A login (the online list), a call stored in a new day folder with its row, notices and
  // logs: what the programs make of their own.
  ASSERT_NO_FATAL_FAILURE(StartService());
  TestConsole console(kConsoleAddress, serverPort_, pushPort_);
  console.SetPushLayout('a', {30, 2, 30, 30, 10, 35, 100, 30, 3}, true);
  ASSERT_TRUE(console.StartPushListener());
  std::optional<LoginReplyData> login = console.Login("Administrator", "");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->result, "1");
  ASSERT_NO_FATAL_FAILURE(PlayOutgoingCall());
  ASSERT_TRUE(WaitUntil(
      [&] {
        auto pushes = console.Pushes();
        return std::any_of(pushes.begin(), pushes.end(), [](const ReceivedPush& p) { return p.letter == 'a'; });
      },
      60s))
      << "no new record; pushes:" << Described(console.Pushes());
  // While they run (the call database has its -wal and -shm files) and after they ended.
  EXPECT_EQ(ModeFaults(root_.Path(), bus_), std::vector<std::string>{});
  device_.reset();
  process_.Signal(SIGTERM);
  ASSERT_TRUE(process_.Wait(30s));
  EXPECT_TRUE(fs::exists(root_.ManagerDir() / names::kServiceLog));
  EXPECT_EQ(ModeFaults(root_.Path(), bus_), std::vector<std::string>{});
}

TEST_F(FullRoad, ConsoleSeesARecorderPluggedInAfterItsLoginAndUnplugged) {
  ASSERT_NO_FATAL_FAILURE(StartService());

  TestConsole console(kConsoleAddress, serverPort_, pushPort_);
  ASSERT_TRUE(console.StartPushListener());
  std::optional<LoginReplyData> login = console.Login("Administrator", "");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->result, "1");
  const std::string serial = "KORVID_QT101699";  // not in the seeded QT file
  for (const auto& entry : login->qt) ASSERT_NE(entry.at(0), serial);

  // The state of the new recorder in the device lists received from push `from` on.
  auto stateIn = [&](std::size_t from, const char* state) {
    auto pushes = console.Pushes();
    for (std::size_t i = from; i < pushes.size(); ++i) {
      if (pushes[i].letter != 'h') continue;
      auto list = ParseDeviceList(pushes[i].raw);
      if (!list) continue;
      for (const auto& entry : list->qt)
        if (entry.size() == 3 && entry[0] == serial && entry[1] == state) return true;
    }
    return false;
  };

  std::string error;
  auto source = emu::QtScenarioSource::Create("0 1 off\n120000 - unplug\n", error);
  ASSERT_TRUE(source) << error;
  device_ = std::make_unique<emu::EmulatedDevice>(bus_, serial, std::move(source));
  ASSERT_TRUE(device_->Attach(error)) << error;
  ASSERT_TRUE(WaitUntil([&] { return stateIn(0, "1"); }, 30s))
      << "no device list with the new recorder connected; pushes:" << Described(console.Pushes());

  const std::size_t before = console.Pushes().size();
  device_->Unplug();
  EXPECT_TRUE(WaitUntil([&] { return stateIn(before, "0"); }, 30s))
      << "no device list with the recorder disconnected; pushes:" << Described(console.Pushes());

  process_.Signal(SIGTERM);
  ASSERT_TRUE(process_.Wait(30s));
  EXPECT_EQ(process_.ExitStatus(), 0);
}


// The parent of a process, from /proc/<pid>/stat; 0 when it has gone.
pid_t ParentOf(pid_t pid) {
  std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  std::size_t end = stat.rfind(')');  // the name in parentheses may hold anything
  if (end == std::string::npos) return 0;
  std::istringstream rest(stat.substr(end + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// The programs of the recording side as a sampler sees them: every pid each one had. A child
// caught between its fork and its exec still shows its parent's executable: not counted.
class ProgramSampler {
 public:
  explicit ProgramSampler(fs::path root) : root_(std::move(root)), thread_([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      for (std::string_view name : {names::kService, names::kManager, names::kServer, names::kCti})
        for (const RunningProgram& p : FindProgramsUnderRoot(root_, name)) {
          if (ProcessExecutable(ParentOf(p.pid)) == p.executable) continue;
          std::lock_guard lock(mutex_);
          pids_[std::string(name)].insert(p.pid);
        }
      std::this_thread::sleep_for(20ms);
    }
  }) {}
  std::size_t Runs(std::string_view name) {
    std::lock_guard lock(mutex_);
    return pids_[std::string(name)].size();
  }

 private:
  fs::path root_;
  std::mutex mutex_;
  std::map<std::string, std::set<pid_t>> pids_;
  std::jthread thread_;
};

TEST_F(FullRoad, ConsoleRestartThroughTheLauncherKeepsTheCallAndTheConsole) {
  // VLCti is VLHttp's in call-data mode 3; a stand-in notes its starts and stops.
  const SettingsKey key = LoadSettingsKey(Registry(root_.RegistryFile()));
  const std::string dataFile = (root_.ManagerDir() / names::kSettingsFile).string();
  auto settings = LoadSettingsFile(dataFile, key);
  ASSERT_TRUE(settings) << settings.error();
  settings->MinCallSeconds = kMinCallSeconds;
  settings->SyncMode = 3;
  ASSERT_TRUE(SaveSettingsFile(dataFile, *settings, key));
  fs::copy_file(BuiltProgramsDir() / "vl-standin", root_.ServerDir() / names::kCti);
  auto ctiRuns = [&](const std::string& what) {
    std::istringstream in(root_.ReadFile("standin.log"));
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.starts_with("VLCti " + what);
    return n;
  };

  // The service under the supervisor, as the launcher started by hand starts it; the
  // launcher stays for its restart watcher (trey 1; no tray on this display).
  setenv("VOCALON_SERVICE_BACKEND", "supervisor", 1);
  unsetenv("VOCALON_SERVICE_DIR");
  auto control = MakeServiceControl(root_.Path());
  ASSERT_TRUE(control->Create(service_, ServiceStartType::Demand));
  ASSERT_FALSE(Registry(root_.RegistryFile()).SetDword(names::kServiceRegistryKey, names::kTreyValue, 1));
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  SpawnOptions logged;
  logged.outputFile = root_ / "launcher.log";
  ProcessHandle launcher = SpawnProcess(root_.InstallProgram("VLLauncher", "VLService"), {}, logged);
  ASSERT_TRUE(launcher.Valid());
  struct Cleanup {
    ProcessHandle& launcher;
    ServiceControl& control;
    const InstallRoot& root;
    ~Cleanup() {
      launcher.Terminate(10s);
      control.Stop(30s);
      for (const RunningProgram& p : FindProgramsUnderRoot(root.Path(), names::kCti)) TerminateProcess(p, 5s);
    }
  } cleanup{launcher, *control, root_};

  ProgramSampler sampler(root_.Path());
  ASSERT_TRUE(WaitUntil(
      [&] {
        TcpStream probe;
        return !probe.Connect("127.0.0.1", serverPort_, 100ms) && ctiRuns("start") == 1;
      },
      60s))
      << "the launcher did not start the recording side; its log:\n" << root_.ReadFile("launcher.log");

  TestConsole console(kConsoleAddress, serverPort_, pushPort_);
  console.SetPushLayout('b', {30, 2}, true);
  console.SetPushLayout('a', {30, 2, 30, 30, 10, 35, 100, 30, 3}, true);
  ASSERT_TRUE(console.StartPushListener());
  std::optional<LoginReplyData> login = console.Login("Administrator", "");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->result, "1");

  // A long call on line 2, under way when the restart comes.
  std::string error;
  auto source = emu::QtScenarioSource::Create(
      "0 2 on\n700 2 tone 500 425\n1200 2 dtmf 5551234 on=70 off=90\n3000 2 speech 120000\n123000 2 off\n", error);
  ASSERT_TRUE(source) << error;
  device_ = std::make_unique<emu::EmulatedDevice>(bus_, kSerial, std::move(source));
  ASSERT_TRUE(device_->Attach(error)) << error;
  const std::string inProgress = "3*" + kSerial + " - 2.wav";
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const auto& e : fs::directory_iterator(root_.TempDataDir()))
          if (GlobMatch(e.path().filename().string(), inProgress) && e.file_size() > 3u * 8000u) return true;
        return false;
      },
      60s))
      << "no recording under way";

  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(console.Restart());
  // The whole side once more: the service stopped first, so its recording was finished and
  // is stored; the console, still logged in, hears of it.
  auto newRecordAfter = [&] {
    for (const ReceivedPush& p : console.Pushes())
      if (p.letter == 'a' && p.at > asked && p.fields.size() == 9 && p.fields[2] == "Line 2") return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil([&] { return newRecordAfter() && ctiRuns("start") == 2; }, 90s))
      << "launcher log:\n" << root_.ReadFile("launcher.log") << "\nservice log:\n" << root_.ReadFile("VLManager/VLService.log");
  EXPECT_FALSE(fs::exists(root_.ServerDir() / names::kRestartRequest));
  // The recording cut by the restart, finished and stored (no number: call-data mode 3 binds
  // its numbers from VLCti).
  std::vector<CallRow> rows = CallRows(root_.ManagerDir() / names::kRecordsDb);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].co, "Line 2");
  const std::string when = rows[0].time.substr(0, 2) + rows[0].time.substr(3, 2) + rows[0].time.substr(6, 2);
  const fs::path stored = root_.ManagerDir() / names::kVoiceData / rows[0].date / ("Line 2" + when + ".wav");
  EXPECT_GT(ReadAll(stored).size(), 3u * 8000u + 44u) << stored;

  // Once, and only once: two pids of each program, one stop of the stand-in.
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (std::string_view p : {names::kService, names::kManager, names::kServer, names::kCti})
          if (sampler.Runs(p) < 2) return false;
        return true;
      },
      30s));
  for (std::string_view p : {names::kService, names::kManager, names::kServer, names::kCti})
    EXPECT_EQ(sampler.Runs(p), 2u) << p;
  EXPECT_EQ(ctiRuns("stop"), 1);
  EXPECT_EQ(ctiRuns("start"), 2);
  EXPECT_EQ(control->Query(), ServiceState::Running);
  EXPECT_TRUE(launcher.Running());
}

}  // namespace
}  // namespace vl::test
