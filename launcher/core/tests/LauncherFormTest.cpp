#include "launcher/core/LauncherForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>

#include "common/platform/ExchangeFile.h"
#include "launcher/core/tests/LauncherFixture.h"

namespace vl::launcher::test {
namespace {

// Which programs run before the start.
enum class Running { None, TwoOfThree, All };

struct StartCase {
  const char* name;
  bool usable;
  Running running;
  std::optional<std::string_view> arg;
  std::uint32_t trey, startWithConsole;
  // Expected:
  bool endNow, message, icon, serviceStarted, consoleStarted;
};

const StartCase kStartCases[] = {
    // name                     usable running             arg        trey swc  end    msg    icon   svc    console
    {"NoControlNothingRuns", false, Running::None, std::nullopt, 1, 1, true, true, false, false, false},
    {"NoControlAutoStart", false, Running::None, "/avto", 1, 1, false, false, true, false, false},
    {"NoControlAutoStartNoIcon", false, Running::None, "/avto", 0, 1, false, false, false, false, false},
    {"NoControlAllRun", false, Running::All, std::nullopt, 0, 0, false, false, false, false, false},
    {"NoControlAllRunIcon", false, Running::All, "/avto", 1, 0, false, false, true, false, false},
    {"StartsServiceAndConsole", true, Running::None, std::nullopt, 1, 1, false, false, true, true, true},
    {"StartsServiceAndEnds", true, Running::None, std::nullopt, 0, 0, true, false, false, true, false},
    {"TwoOfThreeCountAsDown", true, Running::TwoOfThree, std::nullopt, 1, 1, false, false, true, true, true},
    {"AutoStartStartsNothing", true, Running::None, "/avto", 1, 1, false, false, true, false, false},
    {"AutoStartNoIconEnds", true, Running::None, "/avto", 0, 1, true, false, false, false, false},
    {"AllRunStartsNothing", true, Running::All, std::nullopt, 1, 1, false, false, true, false, false},
    {"AllRunNoIconEnds", true, Running::All, std::nullopt, 0, 1, true, false, false, false, false},
    // Not the switch: capitals, a trailing blank.
    {"CapitalsAreNotTheSwitch", true, Running::None, "/AVTO", 0, 0, true, false, false, true, false},
    {"BlankAfterIsNotTheSwitch", false, Running::None, "/avto ", 1, 0, true, true, false, false, false},
};

class StartTable : public LauncherTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTable, FollowsTheStartTable) {
  const StartCase& c = GetParam();
  SetDword(names::kTreyValue, c.trey);
  SetDword(names::kStartWithConsoleValue, c.startWithConsole);
  ProcessHandle manager, server;
  if (c.running == Running::All) {
    ASSERT_NO_FATAL_FAILURE(StartService());
  }
  if (c.running == Running::TwoOfThree) {
    manager = Spawn(root_.Path(), names::kManagerFolder, names::kManager);
    server = Spawn(root_.Path(), names::kServerFolder, names::kServer);
  }
  const int serviceStartsBefore = Count(names::kService, "start");

  StartOutcome out = Form(c.usable).FormCreate(c.arg);
  EXPECT_EQ(out.endNow, c.endNow);
  EXPECT_EQ(out.message, c.message ? kRunAsAdministratorText : "");
  EXPECT_EQ(out.showIcon, c.icon);
  EXPECT_EQ(consoleStarts_, c.consoleStarted ? 1 : 0);
  if (c.serviceStarted) {
    EXPECT_EQ(control_->Query(), ServiceState::Running);
    EXPECT_TRUE(WaitUntil([&] { return Count(names::kService, "start") == serviceStartsBefore + 1; })) << Journal();
  } else {
    EXPECT_EQ(Count(names::kService, "start"), serviceStartsBefore);
    if (c.running != Running::All) {
      EXPECT_EQ(control_->Query(), ServiceState::Stopped);
    }
  }
  EXPECT_TRUE(form_->WatcherReady());  // the watcher runs in every mode, until the end
  EXPECT_EQ(Count(names::kService, "stop"), 0);
}

INSTANTIATE_TEST_SUITE_P(Launcher, StartTable, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LauncherShouldRun, AutoStartNeedsTheRunValue) {
  InstallRoot root;
  Registry registry(root.RegistryFile());
  EXPECT_TRUE(LauncherShouldRun(std::nullopt, registry));
  EXPECT_FALSE(LauncherShouldRun("/avto", registry));
  EXPECT_TRUE(LauncherShouldRun("/AVTO", registry));  // not the switch: a start by hand
  EXPECT_TRUE(LauncherShouldRun("/avto ", registry));
  // The server writes the value when the operator switches the start at logon on.
  ASSERT_FALSE(registry.SetString(names::kRunRegistryKey, names::kLauncherRunValue,
                                  (root / "VLService/VLLauncher").string() + " /avto"));
  EXPECT_TRUE(LauncherShouldRun("/avto", registry));
  ASSERT_FALSE(registry.DeleteValue(names::kRunRegistryKey, names::kLauncherRunValue));
  EXPECT_FALSE(LauncherShouldRun("/avto", registry));
}

TEST_F(LauncherTest, StartDeletesContAndConsoleStartsFromItsFolder) {
  root_.WriteFile("VLManager/cont", "x");
  SetDword(names::kTreyValue, 1);
  LauncherOptions options;
  options.root = root_.Path();
  options.control = MakeSupervisorServiceControl(SupervisorStateDir(root_.Path()));
  options.clock = &clock_;
  options.registryFile = root_.RegistryFile();
  options.scmUsable = [] { return true; };
  form_ = std::make_unique<TForm1>(std::move(options));
  form_->FormCreate("/avto");
  EXPECT_FALSE(fs::exists(root_ / "VLManager/cont"));

  // No test whether one runs already: the console guards its own single instance.
  ASSERT_TRUE(form_->N1Click());
  ASSERT_TRUE(form_->N1Click());
  EXPECT_TRUE(WaitUntil([&] { return Count(names::kConsole, "start") == 2; })) << Journal();
}

TEST_F(LauncherTest, TrayIconIsTriedSixHundredTimesHalfASecondApart) {
  Form().FormCreate("/avto");
  std::atomic<int> tries = 0;
  // After each failed attempt, once the launcher sleeps again, half a second passes.
  auto drive = [&](int steps) {
    for (int i = 1; i <= steps; ++i) {
      while (tries.load() < i) std::this_thread::yield();
      clock_.WaitForSleepers(1);
      clock_.Advance(kTrayAttemptInterval);
    }
  };
  auto never = std::async(std::launch::async, [&] { return form_->AddTrayIcon([&] { return ++tries, false; }); });
  drive(kTrayAttempts - 1);
  EXPECT_FALSE(never.get());
  EXPECT_EQ(tries, 600);
  EXPECT_EQ(clock_.Now(), 599 * 500ms);

  tries = 0;
  auto third = std::async(std::launch::async, [&] { return form_->AddTrayIcon([&] { return ++tries == 3; }); });
  drive(2);
  EXPECT_TRUE(third.get());
  EXPECT_EQ(tries, 3);
}

// A console's restart request: VLHttp writes `restart`, then `restart11111`.
void RequestRestart(const InstallRoot& root) {
  ASSERT_FALSE(WriteExchangeFile(root.ManagerDir() / names::kRestartFlag, std::string_view()));
  ASSERT_FALSE(WriteExchangeFile(root.ServerDir() / names::kRestartRequest, std::string_view("\x01", 1)));
}

TEST_F(LauncherTest, RestartRequestStopsTheServiceInOrderAndStartsItOnce) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  ProcessHandle cti = Spawn(root_.Path(), names::kServerFolder, names::kCti);  // VLHttp's, say
  const pid_t oldService = ServicePid();
  Form().FormCreate("/avto");
  ASSERT_TRUE(form_->WatcherReady());

  ASSERT_NO_FATAL_FAILURE(RequestRestart(root_));
  // Time moves only once the old service has ended by itself: nothing may kill it early.
  DriveUntil([&] { return Count(names::kService, "start") == 2 && Count(names::kServer, "start") == 2; },
             [&] { return !IsProcessAlive(oldService); });
  EXPECT_FALSE(fs::exists(root_.ServerDir() / names::kRestartRequest));
  EXPECT_EQ(control_->Query(), ServiceState::Running);
  // Every program stopped cleanly, once; the service stopped before anything started again.
  for (std::string_view p : {names::kService, names::kManager, names::kServer, names::kCti})
    EXPECT_EQ(Count(p, "stop"), 1) << p << "\n" << Journal();
  const std::string journal = Journal();
  EXPECT_LT(journal.find("VLService stop"), journal.rfind("VLService start")) << journal;
  EXPECT_LT(journal.find("VLHttp stop"), journal.find("VLService stop")) << journal;

  // Nothing more happens: one request, one restart.
  ASSERT_TRUE(WaitUntil([&] { return Count(names::kManager, "start") == 2; }));
  EXPECT_EQ(Count(names::kService, "start"), 2);
  EXPECT_EQ(Count(names::kService, "stop"), 1);
}

TEST_F(LauncherTest, SeveralChangeRecordsOfOneRequestRestartOnce) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  // The request is there before the watch, so only the two records below report it: two
  // change records of one write, handled at the same time.
  std::ofstream(root_.ServerDir() / names::kRestartRequest) << "1";
  Form().FormCreate("/avto");
  const WatchRecord record{WatchAction::Modified, std::string(names::kRestartRequest)};
  const pid_t oldService = ServicePid();
  auto first = std::async(std::launch::async, [&] { return form_->OnRestartFlag(record); });
  auto second = std::async(std::launch::async, [&] { return form_->OnRestartFlag(record); });
  DriveUntil([&] { return first.wait_for(0s) == std::future_status::ready && second.wait_for(0s) == std::future_status::ready; },
             [&] { return !IsProcessAlive(oldService); });
  EXPECT_NE(first.get(), second.get());  // exactly one acted
  EXPECT_TRUE(WaitUntil([&] { return Count(names::kServer, "start") == 2; })) << Journal();
  EXPECT_EQ(Count(names::kService, "start"), 2) << Journal();
  EXPECT_EQ(Count(names::kService, "stop"), 1) << Journal();
  EXPECT_EQ(control_->Query(), ServiceState::Running);
  EXPECT_FALSE(form_->OnRestartFlag(record));  // and any record after them finds nothing

  // A name in a subfolder is not the request.
  fs::create_directories(root_.ServerDir() / "sub");
  std::ofstream(root_.ServerDir() / "sub" / names::kRestartRequest) << "1";
  EXPECT_FALSE(form_->OnRestartFlag({WatchAction::Modified, "sub/restart11111"}));
  EXPECT_TRUE(fs::exists(root_.ServerDir() / "sub" / names::kRestartRequest));
}

TEST_F(LauncherTest, ServiceThatDoesNotStopIsWaitedForTwentyPollsThenEnded) {
  setenv("VL_STANDIN_IGNORE_TERM", "VLService", 1);
  ASSERT_NO_FATAL_FAILURE(StartService());
  const pid_t oldService = ServicePid();
  ASSERT_GT(oldService, 0);
  Form().FormCreate("/avto");
  unsetenv("VL_STANDIN_IGNORE_TERM");  // the next service stops as asked

  ASSERT_NO_FATAL_FAILURE(RequestRestart(root_));
  bool aliveThroughThePolls = true;
  int steps = DriveUntil([&] { return Count(names::kService, "start") == 2; }, [&] {
    // Still waited for at every poll: the leftovers are only ended after the last one.
    if (clock_.Now() < 19s && !IsProcessAlive(oldService)) aliveThroughThePolls = false;
    return true;
  });
  EXPECT_TRUE(aliveThroughThePolls);
  EXPECT_EQ(steps, kStopPolls - 1);
  EXPECT_FALSE(IsProcessAlive(oldService));
  EXPECT_EQ(Count(names::kService, "stop"), 0) << Journal();  // it was killed
  // Its children, orphaned, were ended as leftovers, cleanly.
  EXPECT_TRUE(WaitUntil([&] { return Count(names::kServer, "start") == 2; })) << Journal();
  EXPECT_EQ(Count(names::kServer, "stop"), 1) << Journal();
  EXPECT_EQ(Count(names::kManager, "stop"), 1) << Journal();
}

TEST_F(LauncherTest, MenuRestartWritesTheRestartFlagFirst) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  Form().FormCreate(std::nullopt);
  const pid_t oldService = ServicePid();
  auto restart = std::async(std::launch::async, [&] { form_->N3Click(); });
  DriveUntil([&] { return restart.wait_for(0s) == std::future_status::ready; },
             [&] { return !IsProcessAlive(oldService); });
  EXPECT_TRUE(fs::exists(root_.ManagerDir() / names::kRestartFlag));
  EXPECT_EQ(control_->Query(), ServiceState::Running);
  EXPECT_TRUE(WaitUntil([&] { return Count(names::kServer, "start") == 2; })) << Journal();
  EXPECT_EQ(Count(names::kService, "stop"), 1);
}

TEST_F(LauncherTest, ExitStopsEverythingOfThisRootAndOfThisUserOnly) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  // Two consoles: the exit ends the first only. A second installation is not ours.
  ProcessHandle console1 = Spawn(root_.Path(), names::kConsoleFolder, names::kConsole);
  ProcessHandle console2 = Spawn(root_.Path(), names::kConsoleFolder, names::kConsole);
  ProcessHandle otherService = Spawn(Elsewhere(), names::kServiceFolder, names::kService);
  ProcessHandle otherServer = Spawn(Elsewhere(), names::kServerFolder, names::kServer);
  // A VLHttp of another account under this root is not ours to end either.
  ProcessHandle foreign;
  if (geteuid() == 0) {
    fs::permissions(root_.Path(), fs::perms(0755));
    fs::permissions(root_.ServerDir(), fs::perms(0755));
    fs::permissions(root_.ServerDir() / names::kServer, fs::perms(0755));
    SpawnOptions nobody;
    nobody.user = "nobody";
    foreign = SpawnProcess(root_.ServerDir() / names::kServer, {}, nobody);
    ASSERT_TRUE(foreign.Valid());
    ASSERT_TRUE(WaitUntil([&] { return FindProgramsUnderRoot(root_.Path(), names::kServer).size() == 2; }));
  }
  Form().FormCreate(std::nullopt);
  const pid_t oldService = ServicePid();

  bool iconGoneFirst = false;
  auto exit = std::async(std::launch::async, [&] { form_->N2Click([&] { iconGoneFirst = !form_->Exiting(); }); });
  DriveUntil([&] { return exit.wait_for(0s) == std::future_status::ready; },
             [&] { return !IsProcessAlive(oldService); });
  EXPECT_TRUE(iconGoneFirst);
  EXPECT_TRUE(form_->Exiting());
  EXPECT_EQ(control_->Query(), ServiceState::Stopped);
  for (std::string_view p : {names::kService, names::kManager, names::kServer})
    EXPECT_EQ(Count(p, "stop"), 1) << p << "\n" << Journal();
  EXPECT_TRUE(console1.Wait(10s));
  EXPECT_TRUE(console1.Running() == false);
  EXPECT_TRUE(console2.Running());
  EXPECT_TRUE(otherService.Running());
  EXPECT_TRUE(otherServer.Running());
  if (foreign.Valid()) {
    EXPECT_TRUE(foreign.Running());
  }
  // No restart after the exit, even when asked.
  ASSERT_NO_FATAL_FAILURE(RequestRestart(root_));
  EXPECT_FALSE(form_->OnRestartFlag({WatchAction::Modified, std::string(names::kRestartRequest)}));
  EXPECT_EQ(control_->Query(), ServiceState::Stopped);
  if (foreign.Valid()) foreign.Terminate(5s);
}

}  // namespace
}  // namespace vl::launcher::test
