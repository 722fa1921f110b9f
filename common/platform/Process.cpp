#include "common/platform/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/platform/UniqueFd.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl {

static_assert(std::is_same_v<ProcessId, pid_t>);

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";
constexpr auto kKillWait = 5000ms;
constexpr auto kPollStep = 10ms;
constexpr size_t kMaxCommandOutput = 1 << 20;

// Moves a descriptor above 0..2, so wiring the child's standard ones never clobbers it.
// Straight system calls: the C library's declarations are not usable from C++ everywhere.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }
int PidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

UniqueFd AboveStdio(int fd) {
  if (fd < 0 || fd > 2) return UniqueFd(fd);
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return UniqueFd(moved);
}

struct ProcStat {
  char state = 0;
  std::uint64_t startTime = 0;
};

std::optional<ProcStat> ReadStat(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return std::nullopt;
  char buf[2048];
  ssize_t n = read(fd.Get(), buf, sizeof buf);
  if (n <= 0) return std::nullopt;
  std::string_view s(buf, static_cast<size_t>(n));
  // The command name may hold blanks and parentheses; the fields follow the last ')'.
  size_t paren = s.rfind(')');
  if (paren == std::string_view::npos) return std::nullopt;
  s.remove_prefix(paren + 1);
  std::vector<std::string_view> fields;
  while (!s.empty() && fields.size() < 20) {
    size_t start = s.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    s.remove_prefix(start);
    size_t end = std::min(s.find(' '), s.size());
    fields.push_back(s.substr(0, end));
    s.remove_prefix(end);
  }
  // fields[0] is the state (field 3 of the file), fields[19] the start time (field 22).
  if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
  ProcStat st;
  st.state = fields[0][0];
  const std::string_view t = fields[19];
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), st.startTime);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return st;
}

std::optional<std::string> ReadProcFile(pid_t pid, const char* name, size_t limit) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
  UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return std::nullopt;
  std::string bytes(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    ssize_t n = read(fd.Get(), bytes.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The executable of another account's process, whose exe link only it and root may read:
// its absolute argv[0], accepted only when the kernel's name of the process agrees. Such a
// process can only be observed; signalling it needs the rights that would show its link.
std::optional<fs::path> StartedAs(pid_t pid) {
  auto cmdline = ReadProcFile(pid, "cmdline", PATH_MAX + 1);
  auto comm = ReadProcFile(pid, "comm", 64);
  if (!cmdline || !comm) return std::nullopt;
  const std::string argv0 = cmdline->substr(0, cmdline->find('\0'));
  if (argv0.empty() || argv0.front() != '/') return std::nullopt;
  const std::string name = comm->substr(0, comm->find('\n'));
  const fs::path path = fs::path(argv0).lexically_normal();
  constexpr size_t kCommLength = 15;  // TASK_COMM_LEN less its NUL
  if (path.filename().string().substr(0, kCommLength) != name) return std::nullopt;
  return path;
}

bool Ended(const ProcStat& st) { return st.state == 'Z' || st.state == 'X' || st.state == 'x'; }

fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return p.lexically_normal();
  fs::path c = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : c;
}

template <class F>
void ForEachOtherProcess(F&& f) {
  DIR* dir = opendir("/proc");
  if (!dir) return;
  const pid_t self = getpid();
  while (dirent* e = readdir(dir)) {
    int pid = 0;
    const char* end = e->d_name + std::strlen(e->d_name);
    auto [ptr, ec] = std::from_chars(e->d_name, end, pid);
    if (ec != std::errc() || ptr != end || pid <= 0 || pid == self) continue;
    f(static_cast<pid_t>(pid));
  }
  closedir(dir);
}

int DecodeWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int PollTimeout(std::chrono::steady_clock::duration left) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

// Everything the child needs, prepared before fork: after it only async-signal-safe calls.
struct ChildPlan {
  std::string program;
  std::vector<std::string> argStore, envStore;
  std::vector<char*> argv, envp;
  std::string workingDir;
  int stdinFd = -1, stdoutFd = -1, stderrFd = -1;
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::vector<int> caps;
};

int PrepareUser(const std::string& user, ChildPlan& plan) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  int rc = getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &found);
  if (rc != 0) return rc;
  if (!found) return ENOENT;
  if (geteuid() != 0) return pw.pw_uid == geteuid() ? 0 : EPERM;
  plan.switchUser = true;
  plan.uid = pw.pw_uid;
  plan.gid = pw.pw_gid;
  int count = 32;
  for (int attempt = 0; attempt < 4; ++attempt) {
    plan.groups.resize(static_cast<size_t>(count));
    int n = count;
    if (getgrouplist(pw.pw_name, pw.pw_gid, plan.groups.data(), &n) >= 0) {
      plan.groups.resize(static_cast<size_t>(n));
      break;
    }
    count = n > count ? n : count * 2;
  }
  auto drop = [](std::vector<std::string>& env, std::string_view name) {
    std::erase_if(env, [&](const std::string& e) {
      return e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=';
    });
  };
  for (auto name : {"HOME", "USER", "LOGNAME"}) drop(plan.envStore, name);
  plan.envStore.push_back(std::string("HOME=") + pw.pw_dir);
  plan.envStore.push_back(std::string("USER=") + pw.pw_name);
  plan.envStore.push_back(std::string("LOGNAME=") + pw.pw_name);
  return 0;
}

void FinishPlan(ChildPlan& plan) {
  plan.argv.clear();
  plan.argv.push_back(plan.program.data());
  for (auto& a : plan.argStore) plan.argv.push_back(a.data());
  plan.argv.push_back(nullptr);
  plan.envp.clear();
  for (auto& e : plan.envStore) plan.envp.push_back(e.data());
  plan.envp.push_back(nullptr);
}

int SpawnWithPosix(ChildPlan& plan, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  int rc = posix_spawn_file_actions_adddup2(&actions, plan.stdinFd, 0);
  if (!rc && plan.stdoutFd >= 0) rc = posix_spawn_file_actions_adddup2(&actions, plan.stdoutFd, 1);
  if (!rc && plan.stderrFd >= 0) rc = posix_spawn_file_actions_adddup2(&actions, plan.stderrFd, 2);
  if (!rc && !plan.workingDir.empty())
    rc = posix_spawn_file_actions_addchdir_np(&actions, plan.workingDir.c_str());
  if (!rc) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (!rc) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (!rc) rc = posix_spawnattr_setsigdefault(&attr, &all);
  if (!rc) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!rc) rc = posix_spawn(pid, plan.program.c_str(), &actions, &attr, plan.argv.data(), plan.envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

[[noreturn]] void ReportAndExit(int report, int err) {
  ssize_t ignored = write(report, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// Runs in the forked child: async-signal-safe calls only. Reports its pid through `report`
// (descriptor 3 after the rewiring), then an errno should anything fail before exec.
[[noreturn]] void ExecChild(const ChildPlan& plan, int report) {
  const pid_t self = getpid();
  if (write(report, &self, sizeof self) != static_cast<ssize_t>(sizeof self)) _exit(127);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);

  if (dup2(plan.stdinFd, 0) < 0) ReportAndExit(report, errno);
  if (plan.stdoutFd >= 0 && dup2(plan.stdoutFd, 1) < 0) ReportAndExit(report, errno);
  if (plan.stderrFd >= 0 && dup2(plan.stderrFd, 2) < 0) ReportAndExit(report, errno);
  if (report != 3 && dup2(report, 3) < 0) ReportAndExit(report, errno);
  report = 3;
  fcntl(report, F_SETFD, FD_CLOEXEC);
  if (close_range(4, ~0U, 0) != 0)
    for (int fd = 4; fd < 65536; ++fd) close(fd);

  if (!plan.workingDir.empty() && chdir(plan.workingDir.c_str()) != 0) ReportAndExit(report, errno);

  if (plan.switchUser) {
    if (setgroups(plan.groups.size(), plan.groups.data()) != 0) ReportAndExit(report, errno);
    if (setgid(plan.gid) != 0) ReportAndExit(report, errno);
    if (!plan.caps.empty() && prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) ReportAndExit(report, errno);
    if (setuid(plan.uid) != 0) ReportAndExit(report, errno);
    if (!plan.caps.empty()) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[2]{};
      for (int cap : plan.caps) {
        const unsigned bit = 1u << (cap % 32);
        data[cap / 32].permitted |= bit;
        data[cap / 32].effective |= bit;
        data[cap / 32].inheritable |= bit;
      }
      if (syscall(SYS_capset, &header, data) != 0) ReportAndExit(report, errno);
      for (int cap : plan.caps)
        if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, cap, 0, 0) != 0) ReportAndExit(report, errno);
    }
  }
  execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
  ReportAndExit(report, errno);
}

int SpawnWithFork(ChildPlan& plan, bool detached, pid_t* pid) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return errno;
  UniqueFd readEnd = AboveStdio(p[0]);
  UniqueFd writeEnd = AboveStdio(p[1]);
  if (readEnd.Get() < 0 || writeEnd.Get() < 0) return EMFILE;

  const pid_t first = fork();
  if (first < 0) return errno;
  if (first == 0) {
    if (detached) {
      setsid();
      const pid_t second = fork();
      if (second != 0) _exit(second < 0 ? 127 : 0);
    }
    ExecChild(plan, writeEnd.Get());
  }
  writeEnd.Reset();

  auto readAll = [&](void* to, size_t size) {
    size_t got = 0;
    while (got < size) {
      ssize_t n = read(readEnd.Get(), static_cast<char*>(to) + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return got == size;
  };
  pid_t started = -1;
  int childErr = 0;
  const bool gotPid = readAll(&started, sizeof started);
  const bool failed = gotPid && readAll(&childErr, sizeof childErr);
  if (detached) {
    int status;
    while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!gotPid) {
    if (!detached) waitpid(first, nullptr, 0);
    return ECHILD;
  }
  if (failed) {
    if (!detached) waitpid(first, nullptr, 0);
    return childErr ? childErr : ECHILD;
  }
  *pid = started;
  return 0;
}

}  // namespace

ProcessHandle::~ProcessHandle() { Close(); }

ProcessHandle::ProcessHandle(ProcessHandle&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      pidfd_(std::exchange(o.pidfd_, -1)),
      child_(std::exchange(o.child_, false)),
      ended_(o.ended_),
      startTime_(o.startTime_),
      status_(o.status_) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& o) noexcept {
  if (this != &o) {
    Close();
    pid_ = std::exchange(o.pid_, -1);
    pidfd_ = std::exchange(o.pidfd_, -1);
    child_ = std::exchange(o.child_, false);
    ended_ = o.ended_;
    startTime_ = o.startTime_;
    status_ = o.status_;
  }
  return *this;
}

void ProcessHandle::Close() {
  if (child_ && !ended_ && pid_ > 0) Running();  // reaps a child that has already ended
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
  child_ = false;
}

ProcessHandle ProcessHandle::Open(pid_t pid, const fs::path& expectedExe) {
  if (pid <= 0) return {};
  ProcessHandle h;
  h.pid_ = pid;
  h.pidfd_ = PidfdOpen(pid);
  if (h.pidfd_ < 0) {
    if (errno == ESRCH) return {};
    // No pidfds here: the start time tells the process from a later one with its pid.
    auto st = ReadStat(pid);
    if (!st || Ended(*st)) return {};
    h.startTime_ = st->startTime;
  }
  if (!expectedExe.empty()) {
    auto exe = ProcessExecutable(pid);
    if (!exe || *exe != Canonical(expectedExe)) return {};
  }
  siginfo_t info{};
  h.child_ = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
  return h;
}

bool ProcessHandle::Running() {
  if (!Valid() || ended_) return false;
  if (child_) {
    int status = 0;
    pid_t r;
    do r = waitpid(pid_, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return true;
    if (r == pid_) status_ = DecodeWaitStatus(status);
    ended_ = true;  // reaped now, or by someone else (ECHILD)
    return false;
  }
  if (pidfd_ >= 0) {
    pollfd p{pidfd_, POLLIN, 0};
    int r;
    do r = poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    if (r > 0) ended_ = true;
    return !ended_;
  }
  auto st = ReadStat(pid_);
  if (!st || Ended(*st) || st->startTime != startTime_) ended_ = true;
  return !ended_;
}

bool ProcessHandle::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) return false;
    if (pidfd_ >= 0) {
      // A pidfd turns readable when the process ends, child or not.
      pollfd p{pidfd_, POLLIN, 0};
      poll(&p, 1, PollTimeout(left));
    } else {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kPollStep));
    }
  }
  return true;
}

bool ProcessHandle::Signal(int signal) {
  if (!Running()) return false;
  if (pidfd_ >= 0) return PidfdSendSignal(pidfd_, signal) == 0;
  if (!child_) {
    auto st = ReadStat(pid_);
    if (!st || st->startTime != startTime_) return false;
  }
  return kill(pid_, signal) == 0;
}

bool ProcessHandle::AskToEnd() { return Signal(SIGTERM); }

bool ProcessHandle::Terminate(std::chrono::milliseconds timeout) {
  if (!Running()) return true;
  if (!Signal(SIGTERM)) return !Running();
  Signal(SIGCONT);  // a stopped process would hold the SIGTERM until continued
  if (Wait(timeout)) return true;
  Signal(SIGKILL);
  return Wait(kKillWait);
}

ProcessHandle SpawnProcess(const fs::path& program, const std::vector<std::string>& args,
                           const SpawnOptions& options, std::error_code* error) {
  auto fail = [&](int err) {
    if (error) *error = std::error_code(err, std::generic_category());
    return ProcessHandle();
  };
  if (!program.is_absolute()) return fail(EINVAL);

  ChildPlan plan;
  plan.program = program.string();
  plan.argStore = args;
  for (char** e = environ; e && *e; ++e) plan.envStore.emplace_back(*e);
  plan.workingDir = options.workingDir.string();
  plan.caps = options.ambientCapabilities;
  for (int cap : plan.caps)
    if (cap < 0 || cap > CAP_LAST_CAP) return fail(EINVAL);
  if (!options.user.empty())
    if (int rc = PrepareUser(options.user, plan)) return fail(rc);
  if (!plan.switchUser) plan.caps.clear();
  FinishPlan(plan);

  UniqueFd devNull = AboveStdio(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (devNull.Get() < 0) return fail(errno);
  plan.stdinFd = devNull.Get();
  UniqueFd output;
  if (!options.outputFile.empty()) {
    output = AboveStdio(open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640));
    if (output.Get() < 0) return fail(errno);
    plan.stdoutFd = plan.stderrFd = output.Get();
  }

  pid_t pid = -1;
  const bool viaFork = options.detached || plan.switchUser;
  int rc = viaFork ? SpawnWithFork(plan, options.detached, &pid) : SpawnWithPosix(plan, &pid);
  if (rc != 0) return fail(rc);

  ProcessHandle h;
  h.pid_ = pid;
  h.child_ = !options.detached;
  h.pidfd_ = PidfdOpen(pid);
  if (h.pidfd_ < 0 && !h.child_) {
    auto st = ReadStat(pid);
    h.startTime_ = st ? st->startTime : 0;
    if (!st) h.ended_ = true;
  }
  if (error) error->clear();
  return h;
}

std::optional<fs::path> ProcessExecutable(pid_t pid) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
  std::string target(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = readlink(link, target.data(), target.size());
    if (n < 0) return errno == EACCES || errno == EPERM ? StartedAs(pid) : std::nullopt;
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  if (target.ends_with(kDeletedMark)) target.resize(target.size() - kDeletedMark.size());
  return fs::path(target);
}

std::optional<std::uint64_t> ProcessStartTime(pid_t pid) {
  auto st = ReadStat(pid);
  if (!st || Ended(*st)) return std::nullopt;
  return st->startTime;
}

std::optional<UserId> ProcessUser(ProcessId pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Uid:")) continue;
    unsigned long uid = 0;
    if (std::sscanf(line.c_str() + 4, "%lu", &uid) != 1) return std::nullopt;
    if (!IsProcessAlive(pid)) return std::nullopt;
    return static_cast<UserId>(uid);
  }
  return std::nullopt;
}

bool IsProcessAlive(pid_t pid) {
  if (pid <= 0) return false;
  auto st = ReadStat(pid);
  return st && !Ended(*st);
}

std::vector<RunningProgram> FindProcesses(const fs::path& executable) {
  const fs::path target = Canonical(executable);
  std::vector<RunningProgram> found;
  ForEachOtherProcess([&](pid_t pid) {
    auto exe = ProcessExecutable(pid);
    if (exe && *exe == target) found.push_back({pid, *exe});
  });
  return found;
}

std::vector<RunningProgram> FindProgramsUnderRoot(const fs::path& root, std::string_view programName) {
  std::vector<RunningProgram> found;
  if (programName.empty() || root.empty()) return found;  // never "every program anywhere"
  std::string prefix = Canonical(root).string();
  if (!prefix.ends_with('/')) prefix += '/';
  ForEachOtherProcess([&](pid_t pid) {
    auto exe = ProcessExecutable(pid);
    if (!exe) return;
    const std::string& s = exe->native();
    if (s.starts_with(prefix) && exe->filename().native() == programName) found.push_back({pid, *exe});
  });
  return found;
}

bool TerminateProcess(pid_t pid, std::chrono::milliseconds timeout) {
  ProcessHandle h = ProcessHandle::Open(pid);
  return !h.Valid() || h.Terminate(timeout);
}

bool TerminateProcess(const RunningProgram& program, std::chrono::milliseconds timeout) {
  ProcessHandle h = ProcessHandle::Open(program.pid, program.executable);
  return !h.Valid() || h.Terminate(timeout);
}

std::optional<CommandResult> RunCommand(const fs::path& program, const std::vector<std::string>& args,
                                        std::chrono::milliseconds timeout) {
  if (!program.is_absolute()) return std::nullopt;
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd readEnd = AboveStdio(p[0]);
  UniqueFd writeEnd = AboveStdio(p[1]);
  UniqueFd devNull = AboveStdio(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (readEnd.Get() < 0 || writeEnd.Get() < 0 || devNull.Get() < 0) return std::nullopt;

  ChildPlan plan;
  plan.program = program.string();
  plan.argStore = args;
  for (char** e = environ; e && *e; ++e) plan.envStore.emplace_back(*e);
  FinishPlan(plan);
  plan.stdinFd = devNull.Get();
  plan.stdoutFd = writeEnd.Get();
  plan.stderrFd = devNull.Get();
  pid_t pid = -1;
  if (SpawnWithPosix(plan, &pid) != 0) return std::nullopt;
  writeEnd.Reset();

  ProcessHandle h = ProcessHandle::Open(pid);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  CommandResult result;
  char buf[4096];
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) {
      h.Terminate(1000ms);
      return std::nullopt;
    }
    pollfd pfd{readEnd.Get(), POLLIN, 0};
    int r = poll(&pfd, 1, PollTimeout(left));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    ssize_t n = read(readEnd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the cap the rest is read and dropped, so the program never blocks on a full pipe.
    size_t room = kMaxCommandOutput - std::min(kMaxCommandOutput, result.output.size());
    result.output.append(buf, std::min(room, static_cast<size_t>(n)));
  }
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (!h.Wait(std::max(left, 0ms))) {
    h.Terminate(1000ms);
    return std::nullopt;
  }
  result.exitStatus = h.ExitStatus().value_or(-1);
  return result;
}

}  // namespace vl
