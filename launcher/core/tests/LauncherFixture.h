// A test install root whose programs are stand-ins (tests/standin/StandIn.cpp) that note their
// starts and stops in <root>/standin.log, VLService registered with the supervisor, and a
// manual clock that the tests move on whenever the launcher sleeps.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Names.h"
#include "common/platform/Clock.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "common/platform/ServiceControl.h"
#include "launcher/core/LauncherForm.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/RoadTools.h"

namespace vl::launcher::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vl::test::InstallRoot;
using vl::test::WaitUntil;

inline const std::vector<std::pair<std::string_view, std::string_view>> kStandIns = {
    {names::kServiceFolder, names::kService}, {names::kManagerFolder, names::kManager},
    {names::kServerFolder, names::kServer},   {names::kServerFolder, names::kCti},
    {names::kConsoleFolder, names::kConsole},
};

// The supervisor's service control, counting the launcher's state polls: each poll that finds
// the service still running is followed by one sleep, so the clock moves on once per poll.
class CountingControl final : public ServiceControl {
 public:
  explicit CountingControl(std::unique_ptr<ServiceControl> inner) : inner_(std::move(inner)) {}
  ServiceBackend Backend() const override { return inner_->Backend(); }
  bool Create(const fs::path& program, ServiceStartType t) override { return inner_->Create(program, t); }
  bool ChangeStartType(ServiceStartType t) override { return inner_->ChangeStartType(t); }
  std::optional<ServiceConfig> QueryConfig() override { return inner_->QueryConfig(); }
  bool Start() override { return inner_->Start(); }
  bool Stop(std::chrono::milliseconds timeout) override { return inner_->Stop(timeout); }
  bool RequestStop() override { return inner_->RequestStop(); }
  ServiceState Query() override {
    ++polls;
    return inner_->Query();
  }
  bool Delete() override { return inner_->Delete(); }

  std::atomic<int> polls{0};

 private:
  std::unique_ptr<ServiceControl> inner_;
};

class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    setenv("VOCALON_SERVICE_BACKEND", "supervisor", 1);
    unsetenv("VOCALON_SERVICE_DIR");
    unsetenv("VL_STANDIN_IGNORE_TERM");
    for (auto [folder, name] : kStandIns) Install(root_.Path(), folder, name);
    control_ = MakeSupervisorServiceControl(SupervisorStateDir(root_.Path()));
    EXPECT_TRUE(control_->Create(root_ / names::kServiceFolder / names::kService, ServiceStartType::Demand));
  }

  ~LauncherTest() override {
    form_.reset();
    for (const fs::path& where : {root_.Path(), elsewhere_})
      for (auto [folder, name] : kStandIns)
        if (!where.empty())
          for (const RunningProgram& p : FindProgramsUnderRoot(where, name)) TerminateProcess(p, 5s);
    std::error_code ec;
    if (!elsewhere_.empty()) fs::remove_all(elsewhere_, ec);
  }

  static fs::path Install(const fs::path& root, std::string_view folder, std::string_view name) {
    fs::path to = root / folder / name;
    fs::create_directories(to.parent_path());
    fs::copy_file(vl::test::BuiltProgramsDir() / "vl-standin", to, fs::copy_options::overwrite_existing);
    return to;
  }

  // The same programs in another folder: a second installation the launcher must leave alone.
  fs::path Elsewhere() {
    if (elsewhere_.empty()) {
      elsewhere_ = fs::temp_directory_path() / ("vl-elsewhere-" + std::to_string(getpid()));
      for (auto [folder, name] : kStandIns) Install(elsewhere_, folder, name);
    }
    return elsewhere_;
  }

  TForm1& Form(bool scmUsable = true) {
    LauncherOptions options;
    options.root = root_.Path();
    auto control = std::make_shared<CountingControl>(MakeSupervisorServiceControl(SupervisorStateDir(root_.Path())));
    polls_ = &control->polls;
    options.control = control;
    options.clock = &clock_;
    options.registryFile = root_.RegistryFile();
    options.scmUsable = [scmUsable] { return scmUsable; };
    options.startConsole = [this] {
      ++consoleStarts_;
      return true;
    };
    form_ = std::make_unique<TForm1>(std::move(options));
    return *form_;
  }

  void SetDword(std::string_view name, std::uint32_t value) {
    ASSERT_FALSE(Registry(root_.RegistryFile()).SetDword(names::kServiceRegistryKey, name, value));
  }

  // The service started as a user would have, with VLManager and VLHttp once both run.
  void StartService() {
    ASSERT_TRUE(control_->Start());
    ASSERT_TRUE(WaitUntil([&] { return Count(names::kManager, "start") == 1 && Count(names::kServer, "start") == 1; }))
        << Journal();
  }

  ProcessHandle Spawn(const fs::path& root, std::string_view folder, std::string_view name,
                      const SpawnOptions& options = {}) {
    ProcessHandle h = SpawnProcess(root / folder / name, {}, options);
    EXPECT_TRUE(h.Valid());
    EXPECT_TRUE(WaitUntil([&] { return !FindProgramsUnderRoot(root, name).empty() && JournalHas(h.Pid()); }));
    return h;
  }

  std::string Journal() const { return vl::test::ReadAll(root_ / "standin.log"); }
  bool JournalHas(pid_t pid) const {
    return Journal().find(" " + std::to_string(pid) + "\n") != std::string::npos ||
           vl::test::ReadAll(elsewhere_ / "standin.log").find(" " + std::to_string(pid) + "\n") != std::string::npos;
  }
  // Lines "<name> <what> <pid>" of the journal.
  int Count(std::string_view name, std::string_view what) const {
    std::istringstream in(Journal());
    std::string line;
    int n = 0;
    const std::string prefix = std::string(name) + " " + std::string(what) + " ";
    while (std::getline(in, line)) n += line.starts_with(prefix);
    return n;
  }

  pid_t ServicePid() const {
    auto found = FindProgramsUnderRoot(root_.Path(), names::kService);
    return found.size() == 1 ? found[0].pid : 0;
  }

  // Moves the clock on by one poll interval after each poll of the service's state, once the
  // launcher sleeps and `mayAdvance` allows, until `done`; the number of steps taken.
  int DriveUntil(const std::function<bool()>& done, const std::function<bool()>& mayAdvance = {}) {
    int steps = 0, pollsSeen = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          if (done()) return true;
          if (polls_->load() > pollsSeen && clock_.Sleepers() > 0 && (!mayAdvance || mayAdvance())) {
            pollsSeen = polls_->load();
            clock_.Advance(kStopPollInterval);
            ++steps;
          }
          return false;
        },
        90s));
    return steps;
  }

  InstallRoot root_;
  ManualClock clock_;
  std::unique_ptr<ServiceControl> control_;
  std::unique_ptr<TForm1> form_;
  int consoleStarts_ = 0;
  std::atomic<int>* polls_ = nullptr;
  fs::path elsewhere_;
};

}  // namespace vl::launcher::test
