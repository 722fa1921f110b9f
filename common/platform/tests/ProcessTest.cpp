#include "common/platform/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "common/platform/tests/ProcessTestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl {
namespace {

using test::TempDir;

bool Lists(const std::vector<RunningProgram>& found, pid_t pid) {
  return std::any_of(found.begin(), found.end(), [&](const RunningProgram& p) { return p.pid == pid; });
}

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest()
      : sleepA_(test::CopyProgram("/bin/sleep", dir_ / "a" / "sleep")),
        sleepB_(test::CopyProgram("/bin/sleep", dir_ / "ab" / "sleep")),
        child_(test::CopyProgram(test::TestChild(), dir_ / "child" / "TestChild")) {}
  // Nothing outlives a failed test (it would hold the test runner's output open).
  ~ProcessTest() override {
    for (const char* name : {"sleep", "TestChild"})
      for (const auto& p : FindProgramsUnderRoot(dir_.Path(), name)) TerminateProcess(p, 100ms);
  }

  ProcessHandle StartSleep(const fs::path& program, bool detached = false) {
    SpawnOptions options;
    options.detached = detached;
    std::error_code ec;
    ProcessHandle h = SpawnProcess(program, {"100"}, options, &ec);
    EXPECT_TRUE(h.Valid()) << ec.message();
    return h;
  }

  ProcessHandle StartIgnoringTerm(bool detached) {
    SpawnOptions options;
    options.detached = detached;
    ProcessHandle h = SpawnProcess(child_, {"ignore-term"}, options);
    EXPECT_TRUE(h.Valid());
    EXPECT_TRUE(test::WaitUntil([&] { return test::SignalSetHas(h.Pid(), "SigIgn", SIGTERM); }));
    return h;
  }

  TempDir dir_;
  fs::path sleepA_, sleepB_, child_;
};

TEST_F(ProcessTest, ChildGetsOnlyStandardDescriptorsWithInputFromDevNull) {
  // Descriptors of ours without close-on-exec, as a library might leave them.
  int leaked = open("/dev/null", O_RDONLY);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_GE(leaked, 0);

  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "child");
    ProcessHandle h = StartSleep(sleepA_, detached);
    ASSERT_TRUE(h.Valid());
    EXPECT_EQ(h.IsChild(), !detached);
    // The program may open files briefly while it starts (locale data); a leaked descriptor
    // would stay open for good.
    EXPECT_TRUE(test::WaitUntil([&] { return test::OpenFds(h.Pid()) == std::set<int>{0, 1, 2}; }))
        << "descriptors: " << test::OpenFds(h.Pid()).size();
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(h.Pid()) + "/fd/0"), "/dev/null");
    if (detached) {
      EXPECT_NE(getsid(h.Pid()), getsid(0));
    }
    EXPECT_TRUE(h.Terminate(5000ms));
    EXPECT_FALSE(h.Running());
    EXPECT_FALSE(IsProcessAlive(h.Pid()));
    if (detached) {
      EXPECT_FALSE(h.ExitStatus());
    } else {
      EXPECT_EQ(h.ExitStatus(), 128 + SIGTERM);
    }
  }
  close(leaked);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(ProcessTest, SpawnSendsOutputToFileAndStartsInFolder) {
  const fs::path out = dir_ / "out.txt";
  SpawnOptions options;
  options.workingDir = dir_ / "a";
  options.outputFile = out;
  ProcessHandle h = SpawnProcess("/bin/sh", {"-c", "pwd; echo err >&2; read x || echo no-input; exit 3"}, options);
  ASSERT_TRUE(h.Valid());
  ASSERT_TRUE(h.Wait(10000ms));
  EXPECT_EQ(h.ExitStatus(), 3);
  EXPECT_EQ(test::StatusLine(h.Pid(), "State"), "");  // reaped
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), (dir_ / "a").string() + "\nerr\nno-input\n");
}

TEST_F(ProcessTest, ChildStartsWithDefaultSignalHandling) {
  // An ignored SIGTERM of ours must not make the child unstoppable.
  struct sigaction ignore {}, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &old);
  ProcessHandle h = StartSleep(sleepA_);
  sigaction(SIGTERM, &old, nullptr);
  ASSERT_TRUE(h.Valid());
  EXPECT_FALSE(test::SignalSetHas(h.Pid(), "SigIgn", SIGTERM));
  EXPECT_TRUE(h.Terminate(5000ms));
  EXPECT_EQ(h.ExitStatus(), 128 + SIGTERM);
}

TEST_F(ProcessTest, SpawnFailuresAreReported) {
  const fs::path notExecutable = dir_ / "data.txt";
  std::ofstream(notExecutable) << "x";
  struct Case {
    fs::path program;
    int error;
  } cases[] = {
      {dir_ / "missing", ENOENT},
      {notExecutable, EACCES},
      {"bin/sleep", EINVAL},
  };
  for (const auto& c : cases) {
    for (bool detached : {false, true}) {
      SCOPED_TRACE(c.program.string() + (detached ? " detached" : ""));
      SpawnOptions options;
      options.detached = detached;
      std::error_code ec;
      ProcessHandle h = SpawnProcess(c.program, {}, options, &ec);
      EXPECT_FALSE(h.Valid());
      EXPECT_EQ(ec.value(), c.error);
    }
  }
  std::error_code ec;
  SpawnOptions badDir;
  badDir.workingDir = dir_ / "no-such-folder";
  EXPECT_FALSE(SpawnProcess(sleepA_, {"1"}, badDir, &ec).Valid());
  EXPECT_EQ(ec.value(), ENOENT);
}

TEST_F(ProcessTest, FindsProcessesByExactExecutablePath) {
  ProcessHandle a = StartSleep(sleepA_);
  ProcessHandle b = StartSleep(sleepB_);
  ASSERT_TRUE(a.Valid() && b.Valid());

  auto foundA = FindProcesses(sleepA_);
  ASSERT_EQ(foundA.size(), 1u);
  EXPECT_EQ(foundA[0].pid, a.Pid());
  EXPECT_EQ(foundA[0].executable, fs::canonical(sleepA_));
  EXPECT_FALSE(Lists(FindProcesses("/bin/sleep"), a.Pid()));  // same binary, other path
  EXPECT_TRUE(Lists(FindProcesses(dir_ / "a" / ".." / "a" / "sleep"), a.Pid()));
  fs::create_directory_symlink(dir_ / "a", dir_ / "link");
  EXPECT_TRUE(Lists(FindProcesses(dir_ / "link" / "sleep"), a.Pid()));

  // Under a root: by file name anywhere below it, and "a" is no prefix of "ab".
  auto underRoot = FindProgramsUnderRoot(dir_.Path(), "sleep");
  EXPECT_TRUE(Lists(underRoot, a.Pid()));
  EXPECT_TRUE(Lists(underRoot, b.Pid()));
  auto underA = FindProgramsUnderRoot(dir_ / "a", "sleep");
  EXPECT_TRUE(Lists(underA, a.Pid()));
  EXPECT_FALSE(Lists(underA, b.Pid()));
  EXPECT_TRUE(FindProgramsUnderRoot(dir_.Path(), "slee").empty());
  EXPECT_TRUE(FindProgramsUnderRoot(dir_.Path(), "").empty());
  EXPECT_TRUE(FindProgramsUnderRoot("", "sleep").empty());  // no root is no licence for all
  EXPECT_EQ(ProcessUser(a.Pid()), getuid());

  // An executable replaced while running (an upgrade) still counts as that path.
  fs::remove(sleepA_);
  EXPECT_TRUE(Lists(FindProcesses(sleepA_), a.Pid()));
  test::CopyProgram("/bin/sleep", sleepA_);
  EXPECT_TRUE(Lists(FindProcesses(sleepA_), a.Pid()));
  EXPECT_TRUE(Lists(FindProgramsUnderRoot(dir_ / "a", "sleep"), a.Pid()));

  EXPECT_TRUE(a.Terminate(5000ms));
  EXPECT_TRUE(FindProcesses(sleepA_).empty());
  EXPECT_FALSE(ProcessUser(a.Pid()));
  EXPECT_TRUE(b.Terminate(5000ms));
}

TEST_F(ProcessTest, TerminateKillsWhatIgnoresSigterm) {
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "child");
    ProcessHandle h = StartIgnoringTerm(detached);
    ASSERT_TRUE(h.Valid());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(h.Terminate(200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 200ms);  // it was given its time
    EXPECT_FALSE(IsProcessAlive(h.Pid()));
    if (!detached) {
      EXPECT_EQ(h.ExitStatus(), 128 + SIGKILL);
    }
  }
}

TEST_F(ProcessTest, TerminateByPidReapsOurChild) {
  ProcessHandle h = StartIgnoringTerm(false);
  const pid_t pid = h.Pid();
  EXPECT_TRUE(TerminateProcess(pid, 100ms));
  EXPECT_EQ(test::StatusLine(pid, "State"), "");  // no zombie left
  errno = 0;
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(h.Running());
  EXPECT_TRUE(TerminateProcess(pid, 100ms));  // gone already
}

TEST_F(ProcessTest, FoundProgramIsEndedOnlyWhileItRunsThatExecutable) {
  ProcessHandle a = StartSleep(sleepA_, true);
  ASSERT_TRUE(a.Valid());
  // A record that names the pid with another executable (a reused pid) leaves it alone.
  EXPECT_FALSE(ProcessHandle::Open(a.Pid(), sleepB_).Valid());
  EXPECT_TRUE(TerminateProcess(RunningProgram{a.Pid(), sleepB_}, 100ms));
  EXPECT_TRUE(a.Running());
  auto found = FindProcesses(sleepA_);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(TerminateProcess(found[0], 5000ms));
  EXPECT_FALSE(a.Running());
}

TEST_F(ProcessTest, AnotherAccountsProgramIsSeenButNotEnded) {
  passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the account nobody";
  fs::permissions(dir_.Path(), fs::perms(0755));
  ProcessHandle ours = StartSleep(sleepA_);
  ASSERT_TRUE(ours.Valid());
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t checker = fork();
  if (checker == 0) {
    // As another account, for which the executable link of our process is unreadable.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(10);
    auto found = FindProcesses(sleepA_);
    if (found.size() != 1 || found[0].pid != ours.Pid()) _exit(11);
    if (!Lists(FindProgramsUnderRoot(dir_ / "a", "sleep"), ours.Pid())) _exit(12);
    if (Lists(FindProcesses(sleepB_), ours.Pid())) _exit(13);
    if (TerminateProcess(found[0], 100ms)) _exit(14);  // not ours to end
    if (ProcessUser(ours.Pid()) != 0u || ProcessUser(getpid()) != uid) _exit(15);
    _exit(0);
  }
  ASSERT_GT(checker, 0);
  int status = 0;
  ASSERT_EQ(waitpid(checker, &status, 0), checker);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(ours.Running());
}

TEST_F(ProcessTest, ZombieCountsAsEnded) {
  ProcessHandle h = StartSleep(sleepA_);
  ASSERT_TRUE(h.Valid());
  const pid_t pid = h.Pid();
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(test::WaitUntil([&] { return test::StatusLine(pid, "State").find('Z') != std::string::npos; }));
  EXPECT_FALSE(IsProcessAlive(pid));
  EXPECT_FALSE(ProcessStartTime(pid));
  EXPECT_FALSE(Lists(FindProcesses(sleepA_), pid));
  EXPECT_FALSE(h.Running());
  EXPECT_EQ(h.ExitStatus(), 128 + SIGKILL);
  EXPECT_EQ(test::StatusLine(pid, "State"), "");
}

TEST_F(ProcessTest, RunCommandCollectsOutputAndBoundsTheWait) {
  auto r = RunCommand("/bin/sh", {"-c", "echo one; echo two; echo err >&2; exit 4"}, 10000ms);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->output, "one\ntwo\n");
  EXPECT_EQ(r->exitStatus, 4);

  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunCommand("/bin/sh", {"-c", "exec " + sleepA_.string() + " 100"}, 300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5000ms);
  EXPECT_TRUE(FindProcesses(sleepA_).empty());  // the overdue program was ended
  EXPECT_FALSE(RunCommand(dir_ / "missing", {}, 1000ms));
}

TEST_F(ProcessTest, RunsAsAnotherAccountKeepingAmbientCapabilities) {
  passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the account nobody";
  fs::permissions(dir_.Path(), fs::perms(0755));
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "child");
    SpawnOptions options;
    options.user = "nobody";
    options.ambientCapabilities = {CAP_NET_RAW, CAP_NET_ADMIN};
    options.detached = detached;
    std::error_code ec;
    ProcessHandle h = SpawnProcess(sleepA_, {"100"}, options, &ec);
    ASSERT_TRUE(h.Valid()) << ec.message();
    std::istringstream uids(test::StatusLine(h.Pid(), "Uid"));
    uid_t real = 0, effective = 0;
    uids >> real >> effective;
    EXPECT_EQ(real, nobody->pw_uid);
    EXPECT_EQ(effective, nobody->pw_uid);
    const std::uint64_t want = (1ull << CAP_NET_RAW) | (1ull << CAP_NET_ADMIN);
    EXPECT_EQ(std::stoull(test::StatusLine(h.Pid(), "CapAmb"), nullptr, 16), want);
    EXPECT_EQ(std::stoull(test::StatusLine(h.Pid(), "CapEff"), nullptr, 16), want);
    EXPECT_TRUE(h.Terminate(5000ms));
  }
  std::error_code ec;
  SpawnOptions unknown;
  unknown.user = "no-such-account-here";
  EXPECT_FALSE(SpawnProcess(sleepA_, {"1"}, unknown, &ec).Valid());
  EXPECT_EQ(ec.value(), ENOENT);
}

}  // namespace
}  // namespace vl
