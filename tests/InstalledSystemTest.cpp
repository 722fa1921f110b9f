// The system as the installer leaves it: the real installer (Setup with this build's programs)
// installs into a temporary root with every system location below the test's own folder;
// the service, registered with the supervisor, runs as the account vocalon, and an emulated
// QT recorder's call ends up as a recording and a row of the call database.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Names.h"
#include "common/platform/Process.h"
#include "common/platform/ServiceControl.h"
#include "tests/support/BuildTree.h"
#include "tests/support/RoadTools.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-emulator/EmulatedDevice.h"
#include "tools/recorder-emulator/QtScenarioSource.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSerial = "KORVID_QT101604";

// Line 3 dials out; recorded from 3.5 s after it became active to the hang-up at 16 s: over
// the 10 s an installation keeps.
const char* const kCall =
    "0     3 on\n"
    "700   3 tone 500 425\n"
    "1200  3 dtmf 5557788 on=70 off=90\n"
    "3000  3 speech 13000\n"
    "16000 3 off\n";

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// CO and NUMBER of every row of the call table.
std::vector<std::pair<std::string, std::string>> CallRows(const fs::path& database) {
  std::vector<std::pair<std::string, std::string>> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT CO, NUMBER FROM calls", -1, &s, nullptr) == SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW) {
        auto text = [&](int c) {
          const unsigned char* t = sqlite3_column_text(s, c);
          return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        rows.emplace_back(text(0), text(1));
      }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return rows;
}

class InstalledSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the installer makes the service account and gives it the tree: needs root";
    // The service's account must reach the root, the registry and the emulator's bus.
    for (const fs::path& p : {base_.Path(), system_.Path()}) fs::permissions(p, fs::perms(0755));
    root_ = base_ / "opt/Vocalon6";
    bus_ = base_ / "usb";
    fs::create_directories(bus_);
    fs::permissions(bus_, fs::perms(0755));
    setenv("VOCALON_SYSTEM_ROOT", system_.Path().c_str(), 1);
    setenv("VOCALON_REGISTRY", (system_ / "etc/vocalon4/registry.ini").c_str(), 1);
    setenv(std::string(names::kUsbEmulatorEnv).c_str(), bus_.c_str(), 1);
    setenv("VOCALON_SERVER_PORT", std::to_string(FreePort("127.0.0.1")).c_str(), 1);
    setenv("VOCALON_PUSH_PORT", std::to_string(FreePort("127.0.0.1")).c_str(), 1);
    for (const char* own : {"VOCALON_SERVICE_DIR", "VOCALON_LOCK_DIR", "VOCALON_SETUP_EXTRA_PACKAGES"}) unsetenv(own);
  }

  void TearDown() override {
    device_.reset();
    if (!root_.empty() && fs::exists(root_ / "run")) MakeSupervisorServiceControl(root_ / "run")->Stop(120s);
    for (const char* program : {"VLService", "VLManager", "VLHttp"})
      for (const RunningProgram& p : FindProgramsUnderRoot(root_, program)) TerminateProcess(p, 5s);
  }

  // Runs a program to its end; its exit status, its output in output_.
  int Run(const fs::path& program, const std::vector<std::string>& args) {
    const fs::path log = base_ / "run.log";
    SpawnOptions options;
    options.outputFile = log;
    std::error_code ec;
    ProcessHandle h = SpawnProcess(program, args, options, &ec);
    EXPECT_TRUE(h.Valid()) << ec.message();
    EXPECT_TRUE(h.Wait(600s));
    output_ = ReadText(log);
    fs::remove(log);
    return h.ExitStatus().value_or(-1);
  }

  TempDir base_, system_;
  fs::path root_, bus_;
  std::string output_;
  std::unique_ptr<emu::EmulatedDevice> device_;
};

TEST_F(InstalledSystem, RecordsAnEmulatedCallAsTheServiceAccount) {
  const fs::path installer = base_ / "shipped/SetupVocalon";
  fs::create_directories(installer.parent_path());
  ASSERT_EQ(Run(BuiltProgramsDir() / "vl-pack-setup",
                {(BuiltProgramsDir() / "Setup").string(), BuiltProgramsDir().string(), installer.string()}),
            0)
      << output_;
  ASSERT_EQ(Run(installer, {"--install", "--root", root_.string(), "--empty-password"}), 0) << output_;
  // The emulated recorder's lines named, so its calls are recorded.
  ASSERT_EQ(Run(BuiltProgramsDir() / "vl-seed-root", {root_.string(), "--qt-recorder", kSerial}), 0) << output_;

  auto service = MakeSupervisorServiceControl(root_ / "run");
  ASSERT_TRUE(service->Start());
  const passwd* account = getpwnam("vocalon");
  ASSERT_TRUE(account);
  std::vector<RunningProgram> running;
  ASSERT_TRUE(WaitUntil([&] { return !(running = FindProgramsUnderRoot(root_, "VLService")).empty(); }, 30s));
  EXPECT_EQ(ProcessUser(running.front().pid), account->pw_uid);

  // The recorder plugged in; its socket open to the service's account.
  std::string error;
  auto source = emu::QtScenarioSource::Create(kCall, error);
  ASSERT_TRUE(source) << error;
  device_ = std::make_unique<emu::EmulatedDevice>(bus_, kSerial, std::move(source));
  const mode_t mask = umask(0);
  const bool attached = device_->Attach(error);
  umask(mask);
  ASSERT_TRUE(attached) << error;

  const fs::path database = root_ / "VLManager/Records.db";
  std::vector<std::pair<std::string, std::string>> rows;
  ASSERT_TRUE(WaitUntil([&] { return !(rows = CallRows(database)).empty(); }, 120s))
      << "no call stored; the service's output:\n"
      << ReadText(root_ / "run/VLService.out");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Line 3", "5557788"}));

  // The recording, made by the service's account, stays the group's and nobody else's.
  std::vector<fs::path> recordings;
  for (const auto& e : fs::recursive_directory_iterator(root_ / "VLManager/VoiceData"))
    if (e.path().extension() == ".wav") recordings.push_back(e.path());
  ASSERT_EQ(recordings.size(), 1u);
  EXPECT_TRUE(recordings[0].filename().string().starts_with("Line 3")) << recordings[0];
  EXPECT_GT(fs::file_size(recordings[0]), 10u * 8000u);
  struct stat st {};
  ASSERT_EQ(stat(recordings[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, account->pw_uid);
  EXPECT_EQ(st.st_gid, getgrnam("vocalon")->gr_gid);
  EXPECT_EQ(st.st_mode & 0007, 0u);

  EXPECT_TRUE(service->Stop(120s));
}

}  // namespace
}  // namespace vl::test
