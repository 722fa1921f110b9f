// The recorder-emulator program as scripts and end-to-end tests run it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/Names.h"
#include "common/platform/EmulatorUsbBus.h"
#include "tests/support/InstallRoot.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl::emu {
namespace {

class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), (test::BuiltProgramsDir() / "recorder-emulator").string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int sig) const { kill(pid_, sig); }
  // The exit status, or -1 when it is still running after timeout.
  int Wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

class RecorderEmulatorProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vl-emuprog-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    folder_ = tmpl;
    bus_ = folder_ / "bus";
    file_ = folder_ / "stream.bin";
    for (int i = 0; i < 5000; ++i) bytes_.push_back(static_cast<char>(i * 7));
    std::ofstream(file_, std::ios::binary) << bytes_;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Opens serial once the program has attached it.
  UsbDevice OpenWhenAttached(const std::string& serial) {
    EmulatorUsbBus bus(bus_);
    UsbDevice device;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (bus.OpenBySerial(serial, device) != UsbStatus::Ok && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(device.IsOpen()) << serial << " never attached";
    device.SetTimeouts(5000, 0);
    return device;
  }

  std::string ReadAll(UsbDevice& device, std::size_t n) {
    std::string out(n, '\0');
    std::size_t total = 0, got = 0;
    while (total < n && device.Read(out.data() + total, n - total, got) == UsbStatus::Ok && got > 0) total += got;
    out.resize(total);
    return out;
  }

  fs::path folder_, bus_, file_;
  std::string bytes_;
};

TEST_F(RecorderEmulatorProgram, StreamsAFileAndUnplugsOnSigterm) {
  Program program({"--bus", bus_.string(), "--serial", "KORVID_T0000001", "--file", file_.string(), "--rate", "1000000"});
  ASSERT_TRUE(program.Started());
  UsbDevice device = OpenWhenAttached("KORVID_T0000001");
  EXPECT_EQ(ReadAll(device, bytes_.size()), bytes_);

  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(20s), 0);
  EXPECT_FALSE(fs::exists(bus_ / "KORVID_T0000001"));
  char buffer[4];
  std::size_t got = 0;
  EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::IoError);
}

TEST_F(RecorderEmulatorProgram, UnplugsItselfAtTheEndWhenAsked) {
  setenv(std::string(names::kUsbEmulatorEnv).c_str(), bus_.c_str(), 1);  // the bus from the environment
  Program program({"--serial", "KORVID_B0000001", "--file", file_.string(), "--unplug-at-end"});
  ASSERT_TRUE(program.Started());
  UsbDevice device = OpenWhenAttached("KORVID_B0000001");
  EXPECT_EQ(ReadAll(device, bytes_.size() + 100), bytes_);
  char buffer[4];
  std::size_t got = 0;
  EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::IoError);
  EXPECT_EQ(program.Wait(20s), 0);
}

TEST_F(RecorderEmulatorProgram, RefusesWhatItCannotPlay) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--bus", bus_.string(), "--serial", "KORVID_T0000001"}, 2},
      {{"--bus", bus_.string(), "--serial", "KORVID_T0000001", "--file", (folder_ / "absent").string()}, 1},
      {{"--bus", bus_.string(), "--serial", "KORVID_T0000001", "--scenario", file_.string()}, 1},
      {{"--bus", bus_.string(), "--serial", "../escape", "--file", file_.string()}, 1},
  };
  for (auto& c : cases) {
    Program program(c.args);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(20s), c.status) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace vl::emu
