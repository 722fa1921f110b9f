#include "common/platform/ServiceControl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/Names.h"
#include "common/platform/Process.h"
#include "common/platform/tests/ProcessTestSupport.h"
#include "tests/support/InstallRoot.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl {
namespace {

class SupervisorServiceTest : public ::testing::Test {
 protected:
  SupervisorServiceTest() {
    setenv("VOCALON_SERVICE_BACKEND", "supervisor", 1);
    unsetenv("VOCALON_SERVICE_DIR");
    unsetenv("VL_TEST_CHILD_MODE");
    program_ = test::CopyProgram(test::TestChild(), root_.ServiceDir() / names::kService);
    service_ = MakeServiceControl(root_.Path());
  }
  // Nothing outlives a failed test (it would hold the test runner's output open).
  ~SupervisorServiceTest() override {
    for (std::string_view name : {names::kService, std::string_view("sleep")})
      for (const auto& p : FindProgramsUnderRoot(root_.Path(), name)) TerminateProcess(p, 100ms);
  }

  fs::path StateDir() const { return root_ / names::kServiceStateFolder; }
  void WritePidFile(const std::string& bytes) const { std::ofstream(StateDir() / names::kServicePidFile) << bytes; }

  // The single process running the service's program, once it has set up its signals.
  pid_t ServicePid() {
    auto found = FindProcesses(program_);
    if (found.size() != 1) return 0;
    EXPECT_TRUE(test::WaitUntil([&] { return test::ChildReady(found[0].pid); }));
    return found[0].pid;
  }

  test::InstallRoot root_;
  fs::path program_;
  std::unique_ptr<ServiceControl> service_;
};

TEST_F(SupervisorServiceTest, LifeCycle) {
  ASSERT_EQ(service_->Backend(), ServiceBackend::Supervisor);
  EXPECT_EQ(service_->Query(), ServiceState::NotInstalled);
  EXPECT_FALSE(service_->Start());
  EXPECT_FALSE(service_->Stop(1000ms));
  EXPECT_FALSE(service_->ChangeStartType(ServiceStartType::Automatic));
  EXPECT_FALSE(service_->Delete());

  ASSERT_TRUE(service_->Create(program_, ServiceStartType::Demand));
  EXPECT_EQ(service_->Query(), ServiceState::Stopped);
  auto config = service_->QueryConfig();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->program, program_);
  EXPECT_EQ(config->startType, ServiceStartType::Demand);
  ASSERT_TRUE(service_->ChangeStartType(ServiceStartType::Automatic));
  // Creating it again, as an upgrade does, changes the program only.
  ASSERT_TRUE(service_->Create(program_, ServiceStartType::Demand));
  EXPECT_EQ(service_->QueryConfig()->startType, ServiceStartType::Automatic);

  ASSERT_TRUE(service_->Start());
  EXPECT_EQ(service_->Query(), ServiceState::Running);
  const pid_t pid = ServicePid();
  ASSERT_GT(pid, 0);
  EXPECT_NE(getsid(pid), getsid(0));  // detached from whoever started it
  EXPECT_FALSE(service_->Start());    // runs already: no second copy
  EXPECT_EQ(FindProcesses(program_).size(), 1u);

  // Another process's view of the same state folder.
  EXPECT_EQ(MakeSupervisorServiceControl(StateDir())->Query(), ServiceState::Running);

  ASSERT_TRUE(service_->Stop(10000ms));
  EXPECT_EQ(service_->Query(), ServiceState::Stopped);
  EXPECT_FALSE(IsProcessAlive(pid));
  EXPECT_TRUE(fs::exists(root_.ServiceDir() / "stopped"));  // ended by SIGTERM, cleanly
  EXPECT_TRUE(service_->Stop(1000ms));                      // stopped already

  ASSERT_TRUE(service_->Start());  // and again after a stop
  EXPECT_EQ(service_->Query(), ServiceState::Running);
  ASSERT_TRUE(service_->Stop(10000ms));

  ASSERT_TRUE(service_->Delete());
  EXPECT_EQ(service_->Query(), ServiceState::NotInstalled);
  EXPECT_FALSE(service_->QueryConfig());
  EXPECT_FALSE(service_->Start());
}

TEST_F(SupervisorServiceTest, StopKillsAServiceThatIgnoresSigterm) {
  setenv("VL_TEST_CHILD_MODE", "ignore-term", 1);
  ASSERT_TRUE(service_->Create(program_, ServiceStartType::Demand));
  ASSERT_TRUE(service_->Start());
  const pid_t pid = ServicePid();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(service_->Stop(200ms));
  EXPECT_FALSE(IsProcessAlive(pid));
  EXPECT_FALSE(fs::exists(root_.ServiceDir() / "stopped"));
  EXPECT_EQ(service_->Query(), ServiceState::Stopped);
}

TEST_F(SupervisorServiceTest, RequestStopAsksAndReturnsAtOnce) {
  EXPECT_FALSE(service_->RequestStop());  // not registered
  setenv("VL_TEST_CHILD_MODE", "ignore-term", 1);
  ASSERT_TRUE(service_->Create(program_, ServiceStartType::Demand));
  ASSERT_TRUE(service_->Start());
  const pid_t stubborn = ServicePid();
  ASSERT_GT(stubborn, 0);
  // Asked, not forced: a service that ignores the request runs on, and the caller decides.
  EXPECT_TRUE(service_->RequestStop());
  EXPECT_EQ(service_->Query(), ServiceState::Running);
  EXPECT_TRUE(IsProcessAlive(stubborn));
  ASSERT_TRUE(service_->Stop(200ms));

  unsetenv("VL_TEST_CHILD_MODE");
  ASSERT_TRUE(service_->Start());
  const pid_t pid = ServicePid();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(service_->RequestStop());
  // Stopped already counts while the process finishes its exit (its executable link gone),
  // a moment before the kernel marks it ended.
  EXPECT_TRUE(test::WaitUntil([&] { return service_->Query() == ServiceState::Stopped && !IsProcessAlive(pid); }));
  EXPECT_TRUE(fs::exists(root_.ServiceDir() / "stopped"));  // its own stop ran
  EXPECT_TRUE(service_->RequestStop());                     // stopped already
  ASSERT_TRUE(service_->Start());                           // a stale pid file is no hindrance
  EXPECT_EQ(service_->Query(), ServiceState::Running);
  ASSERT_TRUE(service_->Stop(10000ms));
}

TEST_F(SupervisorServiceTest, StalePidFileNeverNamesAStranger) {
  ASSERT_TRUE(service_->Create(program_, ServiceStartType::Demand));
  // A stranger: another program, and the service's own program started by hand.
  const fs::path otherProgram = test::CopyProgram("/bin/sleep", root_ / "other" / "sleep");
  ProcessHandle other = SpawnProcess(otherProgram, {"100"});
  ProcessHandle byHand = SpawnProcess(program_);
  ProcessHandle ended = SpawnProcess(otherProgram, {"100"});
  ASSERT_TRUE(other.Valid() && byHand.Valid() && ended.Valid());
  ASSERT_TRUE(test::WaitUntil([&] { return test::ChildReady(byHand.Pid()); }));
  const std::uint64_t endedStart = ProcessStartTime(ended.Pid()).value_or(0);
  ASSERT_TRUE(ended.Terminate(5000ms));
  const std::string exe = fs::canonical(program_).string();

  struct Case {
    const char* what;
    std::string record;
  } cases[] = {
      {"pid of another program", std::to_string(other.Pid()) + "\n" +
                                     std::to_string(*ProcessStartTime(other.Pid())) + "\n" + exe + "\n"},
      {"the program started by hand", std::to_string(byHand.Pid()) + "\n" +
                                          std::to_string(*ProcessStartTime(byHand.Pid()) + 1) + "\n" + exe + "\n"},
      {"a process that has ended", std::to_string(ended.Pid()) + "\n" + std::to_string(endedStart) + "\n" + exe + "\n"},
      {"garbage", "12x\n\n/"},
      {"pid 0", "0\n0\n" + exe + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WritePidFile(c.record);
    EXPECT_EQ(service_->Query(), ServiceState::Stopped);
    EXPECT_TRUE(service_->Stop(100ms));  // nothing of ours to stop
    WritePidFile(c.record);
    ASSERT_TRUE(service_->Start());
    EXPECT_EQ(service_->Query(), ServiceState::Running);
    ASSERT_TRUE(service_->Stop(10000ms));
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(byHand.Running());
  }
  EXPECT_TRUE(other.Terminate(5000ms));
  EXPECT_TRUE(byHand.Terminate(5000ms));
}

TEST_F(SupervisorServiceTest, DeletedWhileRunningIsReportedUntilStopped) {
  ASSERT_TRUE(service_->Create(program_, ServiceStartType::Demand));
  ASSERT_TRUE(service_->Start());
  ASSERT_GT(ServicePid(), 0);
  ASSERT_TRUE(service_->Delete());
  EXPECT_EQ(service_->Query(), ServiceState::Running);
  EXPECT_TRUE(service_->Stop(10000ms));
  EXPECT_EQ(service_->Query(), ServiceState::NotInstalled);
  EXPECT_TRUE(FindProcesses(program_).empty());
}

TEST_F(SupervisorServiceTest, PendingStatesWhileACallHoldsTheLock) {
  ASSERT_TRUE(service_->Create(program_, ServiceStartType::Demand));
  const fs::path lockFile = StateDir() / names::kServiceLockFile;
  const fs::path pendingFile = StateDir() / names::kServicePendingFile;
  struct Case {
    const char* pending;
    bool held;
    ServiceState state;
  } cases[] = {
      {"start", true, ServiceState::StartPending},
      {"stop", true, ServiceState::StopPending},
      {"stop", false, ServiceState::Stopped},  // left by a caller that died
      {"other", true, ServiceState::Stopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pending) + (c.held ? " held" : " free"));
    int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ASSERT_GE(fd, 0);
    if (c.held) {
      ASSERT_EQ(flock(fd, LOCK_EX), 0);
    }
    std::ofstream(pendingFile) << c.pending;
    EXPECT_EQ(service_->Query(), c.state);
    close(fd);
  }
}

TEST(ServiceBackendChoice, ForcedByEnvironment) {
  setenv("VOCALON_SERVICE_BACKEND", "systemd", 1);
  EXPECT_EQ(ChooseServiceBackend(), ServiceBackend::Systemd);
  setenv("VOCALON_SERVICE_BACKEND", "supervisor", 1);
  EXPECT_EQ(ChooseServiceBackend(), ServiceBackend::Supervisor);
  EXPECT_EQ(MakeServiceControl("/nonexistent")->Backend(), ServiceBackend::Supervisor);
  unsetenv("VOCALON_SERVICE_BACKEND");
  if (!fs::exists("/run/systemd/system")) {
    EXPECT_EQ(ChooseServiceBackend(), ServiceBackend::Supervisor);
  }

  unsetenv("VOCALON_SERVICE_DIR");
  EXPECT_EQ(SupervisorStateDir("/opt/Vocalon6"), fs::path("/opt/Vocalon6/run"));
  setenv("VOCALON_SERVICE_DIR", "/tmp/elsewhere", 1);
  EXPECT_EQ(SupervisorStateDir("/opt/Vocalon6"), fs::path("/tmp/elsewhere"));
  unsetenv("VOCALON_SERVICE_DIR");
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ServiceUnit, IsThePackagedUnitWithTheInstallPaths) {
  const std::string packaged = test::ReadAll(test::SourceDir() / "packaging" / "VLService.service");
  ASSERT_FALSE(packaged.empty());
  auto text = ServiceUnitText("/srv/Rec/VLService/VLService");
  ASSERT_TRUE(text);
  auto want = SplitLines(packaged);
  auto got = SplitLines(*text);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].starts_with("ExecStart=")) {
      EXPECT_EQ(got[i], "ExecStart=\"/srv/Rec/VLService/VLService\"");
    } else if (want[i].starts_with("WorkingDirectory=")) {
      EXPECT_EQ(got[i], "WorkingDirectory=/srv/Rec/VLService");
    } else {
      EXPECT_EQ(got[i], want[i]);
    }
  }
  for (const char* line : {"User=vocalon", "AmbientCapabilities=CAP_NET_RAW CAP_NET_ADMIN", "KillSignal=SIGTERM",
                           "Restart=no", "WantedBy=multi-user.target"})
    EXPECT_NE(std::find(got.begin(), got.end(), line), got.end()) << line;
  EXPECT_EQ(ServiceUnitProgram(packaged), fs::path("/opt/Vocalon6/VLService/VLService"));
}

TEST(ServiceUnit, PathsSurviveUnitQuoting) {
  struct Case {
    const char* program;
    const char* execStart;  // nullptr: only the round trip is checked
  } cases[] = {
      {"/opt/Vocalon6/VLService/VLService", "ExecStart=\"/opt/Vocalon6/VLService/VLService\""},
      {"/opt/My Rec 100%/x;y/VLService", "ExecStart=\"/opt/My Rec 100%%/x;y/VLService\""},
      {"/opt/Запись 6/VLService/VLService", nullptr},
      {"/a b/ c;d/VLService", nullptr},
      {"/opt/50%%/VLService", "ExecStart=\"/opt/50%%%%/VLService\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto text = ServiceUnitText(c.program);
    ASSERT_TRUE(text);
    if (c.execStart) {
      auto lines = SplitLines(*text);
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.execStart), lines.end());
    }
    EXPECT_EQ(ServiceUnitProgram(*text), fs::path(c.program));
  }
  for (const char* bad : {"VLService/VLService", "/opt/a\nExecStartPre=/bin/evil/VLService", "/opt/a\tb/VLService",
                          "/opt/a /VLService", "/opt/a\\b/VLService", "/opt/\"a\"/VLService", "/opt/a'b/VLService",
                          "/opt/$HOME/VLService", "/opt/dir/"})
    EXPECT_FALSE(ServiceUnitText(bad)) << bad;
  EXPECT_FALSE(ServiceUnitProgram("[Service]\nType=simple\n"));
  EXPECT_FALSE(ServiceUnitProgram("ExecStart=\"/opt/unterminated\n"));
}

// Not root, the group asks the root-owned path units for automatic start: one request file
// in the request folder, the later request replacing the earlier one.
TEST(SystemdAutostart, TheGroupAsksThroughARequestFile) {
  test::InstallRoot root;
  const fs::path units = root / "units", requests = root / "requests";
  fs::create_directories(units);
  fs::create_directories(requests);
  SystemdOptions options{units, requests, false};
  auto control = MakeSystemdServiceControl(options);
  EXPECT_FALSE(control->ChangeStartType(ServiceStartType::Automatic));  // no service unit
  EXPECT_TRUE(fs::is_empty(requests));

  root.WriteFile("units/VLService.service", *ServiceUnitText(root.ServiceDir() / "VLService"));
  auto written = AutostartUnits(requests);
  ASSERT_TRUE(written);
  ASSERT_EQ(written->size(), 4u);
  for (const UnitFile& u : *written) root.WriteFile("units/" + u.name, u.text);
  ASSERT_TRUE(control->ChangeStartType(ServiceStartType::Automatic));
  EXPECT_TRUE(fs::exists(requests / "vlservice-enable"));
  EXPECT_EQ(fs::status(requests / "vlservice-enable").permissions(), fs::perms(0660));
  ASSERT_TRUE(control->ChangeStartType(ServiceStartType::Demand));
  EXPECT_TRUE(fs::exists(requests / "vlservice-disable"));
  EXPECT_FALSE(fs::exists(requests / "vlservice-enable"));

  // Each service takes its request away, then enables or disables VLService.service alone.
  for (const UnitFile& u : *written)
    if (u.name == AutostartServiceUnitName(ServiceStartType::Automatic)) {
      EXPECT_NE(u.text.find("ExecStartPre=rm -f \"" + (requests / "vlservice-enable").string() + "\"\n"),
                std::string::npos);
      EXPECT_NE(u.text.find("\nExecStart=systemctl enable VLService.service\n"), std::string::npos) << u.text;
    }
  if (access("/usr/bin/systemd-analyze", X_OK) == 0) {
    std::string files;
    for (const UnitFile& u : *written) files += " '" + (units / u.name).string() + "'";
    auto verify = RunCommand("/bin/sh", {"-c", "/usr/bin/systemd-analyze verify" + files + " 2>&1"}, 120s);
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->exitStatus, 0) << verify->output;
  }
  // Folders systemd could not watch, or that would break the units' lines, are refused.
  for (const char* folder : {"etc/vocalon4", "/etc/voc alon4", "/etc/voc\"alon4", "/etc/$HOME", "/etc/50%",
                             "/etc/voc\nalon4"})
    EXPECT_FALSE(AutostartUnits(folder)) << folder;
}

TEST(ServiceUnit, SystemdStatesMapToServiceStates) {
  struct Case {
    const char* show;
    ServiceState state;
  } cases[] = {
      {"LoadState=loaded\nActiveState=active\n", ServiceState::Running},
      {"LoadState=loaded\nActiveState=reloading\n", ServiceState::Running},
      {"LoadState=loaded\nActiveState=activating\n", ServiceState::StartPending},
      {"LoadState=loaded\nActiveState=deactivating\n", ServiceState::StopPending},
      {"LoadState=loaded\nActiveState=inactive\n", ServiceState::Stopped},
      {"LoadState=loaded\nActiveState=failed\n", ServiceState::Stopped},
      {"LoadState=masked\nActiveState=inactive\n", ServiceState::Stopped},
      {"LoadState=not-found\nActiveState=inactive\n", ServiceState::NotInstalled},
      {"LoadState=not-found\nActiveState=active\n", ServiceState::Running},  // removed while running
      {"", ServiceState::NotInstalled},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemdServiceState(c.show), c.state) << c.show;
  EXPECT_EQ(static_cast<int>(ServiceState::Stopped), 1);  // SERVICE_STOPPED
  EXPECT_EQ(static_cast<int>(ServiceState::Running), 4);  // SERVICE_RUNNING
}

}  // namespace
}  // namespace vl
