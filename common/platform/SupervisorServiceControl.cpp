#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include "common/Names.h"
#include "common/platform/Process.h"
#include "common/platform/ServiceControl.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/WholeFile.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

constexpr std::string_view kPendingStart = "start";
constexpr std::string_view kPendingStop = "stop";

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <class T>
std::optional<T> ParseNumber(std::string_view s) {
  T value{};
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

bool HasControlCharacters(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::optional<ServiceConfig> ParseState(std::string_view text) {
  std::optional<fs::path> program;
  std::optional<ServiceStartType> start;
  for (std::string_view line : Lines(text)) {
    if (line.starts_with("program=")) {
      fs::path p(std::string(line.substr(8)));
      if (p.is_absolute()) program = p;
    } else if (line.starts_with("start=")) {
      auto n = ParseNumber<unsigned>(line.substr(6));
      if (n == static_cast<unsigned>(ServiceStartType::Automatic)) start = ServiceStartType::Automatic;
      if (n == static_cast<unsigned>(ServiceStartType::Demand)) start = ServiceStartType::Demand;
    }
  }
  if (!program || !start) return std::nullopt;
  return ServiceConfig{*program, *start};
}

// The service's output file, writable by whoever may start it: made group-writable by its
// maker, and made anew when an earlier starter left it closed to us.
bool ShareableOutput(const fs::path& file) {
  int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0660);
  if (fd < 0 && errno == EACCES && unlink(file.c_str()) == 0)
    fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0660);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid()) fchmod(fd, 0660);
  close(fd);
  return true;
}

std::string FormatState(const ServiceConfig& c) {
  return "program=" + c.program.string() + "\nstart=" + std::to_string(static_cast<unsigned>(c.startType)) +
         "\n";
}

struct PidRecord {
  pid_t pid = 0;
  std::uint64_t startTime = 0;
  fs::path executable;
};

std::optional<PidRecord> ParsePidRecord(std::string_view text) {
  auto lines = Lines(text);
  if (lines.size() < 3) return std::nullopt;
  auto pid = ParseNumber<pid_t>(lines[0]);
  auto start = ParseNumber<std::uint64_t>(lines[1]);
  fs::path exe{std::string(lines[2])};
  if (!pid || *pid <= 0 || !start || !exe.is_absolute()) return std::nullopt;
  return PidRecord{*pid, *start, exe};
}

// The recorded process, when it still is the one we started: same pid, start time and
// executable. A stale record naming a stranger that reused the pid never matches.
bool IsLive(const PidRecord& r) {
  auto start = ProcessStartTime(r.pid);
  if (!start || *start != r.startTime) return false;
  auto exe = ProcessExecutable(r.pid);
  return exe && *exe == r.executable;
}

class SupervisorServiceControl final : public ServiceControl {
 public:
  explicit SupervisorServiceControl(const fs::path& dir) : dir_(dir) {}

  ServiceBackend Backend() const override { return ServiceBackend::Supervisor; }

  bool Create(const fs::path& program, ServiceStartType startType) override {
    if (!program.is_absolute() || !program.has_filename() || HasControlCharacters(program.string()))
      return false;
    Lock lock(*this, {});
    if (!lock.Held()) return false;
    ServiceConfig config{program.lexically_normal(), startType};
    if (auto old = ReadState()) config.startType = old->startType;
    return WriteState(config);
  }

  bool ChangeStartType(ServiceStartType startType) override {
    Lock lock(*this, {});
    auto config = ReadState();
    if (!lock.Held() || !config) return false;
    config->startType = startType;
    return WriteState(*config);
  }

  std::optional<ServiceConfig> QueryConfig() override { return ReadState(); }

  bool Start() override {
    Lock lock(*this, kPendingStart);
    auto config = ReadState();
    if (!lock.Held() || !config || LiveRecord()) return false;

    SpawnOptions options;
    options.detached = true;
    options.workingDir = config->program.parent_path();
    options.outputFile = dir_ / names::kServiceOutputFile;
    if (!ShareableOutput(options.outputFile)) return false;
    // Not as root where the installation is set up for the service's account (its folder
    // belongs to it): the service then runs as that account, as under systemd.
    const std::string account(names::kServiceAccount);
    struct stat folder {};
    if (geteuid() == 0 && stat(options.workingDir.c_str(), &folder) == 0)
      if (passwd* pw = getpwnam(account.c_str()); pw && pw->pw_uid == folder.st_uid && folder.st_uid != 0) {
        options.user = account;
        options.ambientCapabilities = {CAP_NET_RAW, CAP_NET_ADMIN};
      }
    ProcessHandle process = SpawnProcess(config->program, {}, options);
    if (!process.Valid()) return false;

    auto start = ProcessStartTime(process.Pid());
    auto exe = ProcessExecutable(process.Pid());
    if (!start || !exe) return false;  // ended at once
    std::string record = std::to_string(process.Pid()) + "\n" + std::to_string(*start) + "\n" + exe->string() + "\n";
    if (WriteExchangeFile(PidFile(), record, {.mode = 0644, .sync = true})) {
      process.Terminate(std::chrono::milliseconds(5000));  // untracked, it could never be stopped
      return false;
    }
    return true;
  }

  bool Stop(std::chrono::milliseconds timeout) override {
    Lock lock(*this, kPendingStop);
    if (!lock.Held()) return false;
    auto record = LiveRecord();
    if (!record) {
      std::error_code ec;
      fs::remove(PidFile(), ec);
      return ReadState().has_value();
    }
    ProcessHandle process = ProcessHandle::Open(record->pid);
    // Pinned now; the start time confirms the pin caught our process and not a successor.
    // A service we may not signal is reported as still running.
    if (process.Valid() && ProcessStartTime(record->pid) == record->startTime && !process.Terminate(timeout))
      return false;
    std::error_code ec;
    fs::remove(PidFile(), ec);
    return true;
  }

  bool RequestStop() override {
    Lock lock(*this, {});
    if (!lock.Held() || !ReadState()) return false;
    auto record = LiveRecord();
    if (!record) return true;
    ProcessHandle process = ProcessHandle::Open(record->pid);
    return process.Valid() && ProcessStartTime(record->pid) == record->startTime && process.Signal(SIGTERM);
  }

  ServiceState Query() override {
    std::error_code ec;
    if (!fs::is_directory(dir_, ec)) return ServiceState::NotInstalled;
    // A start or stop in progress holds the lock and says which it is.
    int fd = open(LockFile().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      const bool busy = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      close(fd);
      if (busy) {
        auto pending = ReadWholeFile(dir_ / names::kServicePendingFile, 64);
        if (pending == kPendingStart) return ServiceState::StartPending;
        if (pending == kPendingStop) return ServiceState::StopPending;
      }
    }
    if (LiveRecord()) return ServiceState::Running;
    return ReadState() ? ServiceState::Stopped : ServiceState::NotInstalled;
  }

  bool Delete() override {
    Lock lock(*this, {});
    if (!lock.Held() || !ReadState()) return false;
    std::error_code ec;
    if (!fs::remove(StateFile(), ec)) return false;
    if (!LiveRecord()) fs::remove(PidFile(), ec);
    return true;
  }

 private:
  // Serialises the changing calls across threads and processes (a fresh open file
  // description each time); released by the kernel should the holder die.
  class Lock {
   public:
    Lock(SupervisorServiceControl& s, std::string_view pending) : s_(s) {
      std::error_code ec;
      if (fs::create_directories(s.dir_, ec)) fs::permissions(s.dir_, fs::perms(0770), ec);
      // Read access is all flock needs: a lock file that another member of the group made
      // (mode 0640 under the usual umask) serves everyone in the group.
      fd_ = open(s.LockFile().c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0660);
      if (fd_ < 0) return;
      int rc;
      do rc = flock(fd_, LOCK_EX);
      while (rc != 0 && errno == EINTR);
      if (rc != 0) {
        close(fd_);
        fd_ = -1;
        return;
      }
      fs::remove(s.PendingFile(), ec);  // left by a holder that died
      if (!pending.empty()) WriteExchangeFile(s.PendingFile(), pending, {.mode = 0644, .sync = true});
    }
    ~Lock() {
      if (fd_ < 0) return;
      std::error_code ec;
      fs::remove(s_.PendingFile(), ec);
      close(fd_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool Held() const { return fd_ >= 0; }

   private:
    SupervisorServiceControl& s_;
    int fd_ = -1;
  };

  fs::path StateFile() const { return dir_ / names::kServiceStateFile; }
  fs::path PidFile() const { return dir_ / names::kServicePidFile; }
  fs::path LockFile() const { return dir_ / names::kServiceLockFile; }
  fs::path PendingFile() const { return dir_ / names::kServicePendingFile; }

  std::optional<ServiceConfig> ReadState() const {
    auto text = ReadWholeFile(StateFile(), kSmallFileLimit);
    return text ? ParseState(*text) : std::nullopt;
  }

  bool WriteState(const ServiceConfig& config) const {
    return !WriteExchangeFile(StateFile(), FormatState(config), {.mode = 0644, .sync = true});
  }

  std::optional<PidRecord> LiveRecord() const {
    auto text = ReadWholeFile(PidFile(), kSmallFileLimit);
    if (!text) return std::nullopt;
    auto record = ParsePidRecord(*text);
    if (!record || !IsLive(*record)) return std::nullopt;
    return record;
  }

  fs::path dir_;
};

}  // namespace

std::unique_ptr<ServiceControl> MakeSupervisorServiceControl(const fs::path& stateDir) {
  return std::make_unique<SupervisorServiceControl>(stateDir);
}

}  // namespace vl
