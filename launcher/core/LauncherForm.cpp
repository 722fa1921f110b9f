#include "launcher/core/LauncherForm.h"

#include <algorithm>
#include <vector>

#include "common/Logger.h"
#include "common/Names.h"
#include "common/platform/Accounts.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/Process.h"
#include "common/platform/TThread.h"
#include "launcher/core/RetryEvery.h"

namespace fs = std::filesystem;

namespace vl::launcher {
namespace {

// The launcher has no window of its own to report in: its lines go to standard error (the
// session's journal when started at logon).
void Log(std::string_view part, std::string_view message) {
  static Logger log({}, {.standardErrorFallback = true});
  log.Write("VLLauncher " + std::string(part), message);
}

// Our own processes among the programs of the install root, in pid order. Others' processes,
// and programs of the same name elsewhere, are never ours to end.
std::vector<RunningProgram> OwnPrograms(const fs::path& root, std::initializer_list<std::string_view> programs) {
  std::vector<RunningProgram> own;
  const UserId me = OwnUserId();
  for (std::string_view name : programs)
    for (const RunningProgram& p : FindProgramsUnderRoot(root, name))
      if (ProcessUser(p.pid) == me) own.push_back(p);
  std::sort(own.begin(), own.end(), [](const RunningProgram& a, const RunningProgram& b) { return a.pid < b.pid; });
  return own;
}

}  // namespace

bool IsAutoStart(std::optional<std::string_view> firstArg) {
  return firstArg && *firstArg == names::kLauncherAutoStartArg;
}

bool LauncherShouldRun(std::optional<std::string_view> firstArg, const Registry& registry) {
  return !IsAutoStart(firstArg) || registry.GetString(names::kRunRegistryKey, names::kLauncherRunValue).has_value();
}

bool InServiceGroup() {
  const std::optional<GroupId> group = GroupIdOf(std::string(names::kServiceAccount));
  return group && InGroup(*group);
}

bool ServiceControlUsable(ServiceBackend backend, const fs::path& supervisorStateDir) {
  if (IsSuperuser()) return true;
  if (backend == ServiceBackend::Systemd) return InServiceGroup();
  // The supervisor makes its folder when missing: then the nearest folder that exists counts.
  fs::path dir = supervisorStateDir;
  std::error_code ec;
  while (!fs::exists(dir, ec) && dir.has_relative_path()) dir = dir.parent_path();
  return MayWriteIn(dir);
}

// Watches VLHttpServer for `restart11111` from the constructor on, for the life of the form.
class TForm1::RestartThread final : public TThread {
 public:
  explicit RestartThread(TForm1& form)
      : form_(form), watch_(form.Path(names::kServerFolder).string(), WatchFilter::LastWrite) {
    ready_ = !watch_.Error();
    if (!ready_) Log("restart", "cannot watch " + watch_.Folder() + ": restart requests are not seen");
  }
  ~RestartThread() override { TerminateAndWait(); }

  bool Ready() const { return ready_; }

 protected:
  void Execute() override {
    watch_.Run([this](const WatchRecord& record) { form_.OnRestartFlag(record); });
  }
  void TerminatedSet() override { watch_.Stop(); }

 private:
  TForm1& form_;
  WatchFolder watch_;
  bool ready_ = false;
};

TForm1::TForm1(LauncherOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : SystemClock::Instance()),
      registry_(options_.registryFile.empty() ? Registry::DefaultFile() : options_.registryFile) {
  if (!options_.control) options_.control = MakeServiceControl(options_.root);
}

TForm1::~TForm1() {
  closing_.request_stop();
  watcher_.reset();
}

fs::path TForm1::Path(std::string_view folder, std::string_view file) const {
  fs::path p = options_.root / folder;
  if (!file.empty()) p /= file;
  return p;
}

bool TForm1::WatcherReady() const { return watcher_ && watcher_->Ready(); }

StartOutcome TForm1::FormCreate(std::optional<std::string_view> firstArg) {
  watcher_ = std::make_unique<RestartThread>(*this);
  watcher_->Resume();

  std::error_code ec;
  fs::remove(Path(names::kManagerFolder, names::kContFile), ec);

  scmUsable_ = options_.scmUsable
                   ? options_.scmUsable()
                   : ServiceControlUsable(options_.control->Backend(), SupervisorStateDir(options_.root));
  startWithConsole_ = registry_.GetDword(names::kServiceRegistryKey, names::kStartWithConsoleValue).value_or(0);
  trey_ = registry_.GetDword(names::kServiceRegistryKey, names::kTreyValue).value_or(0);
  const bool autoStart = IsAutoStart(firstArg);

  StartOutcome outcome;
  if (!scmUsable_) {
    if (!AllModulesRunning() && !autoStart) {
      outcome.message = kRunAsAdministratorText;
      outcome.endNow = true;
    } else {
      outcome.showIcon = trey_ != 0;
    }
    return outcome;
  }

  exiting_ = false;
  if (!AllModulesRunning() && !autoStart) {
    if (!options_.control->Start()) Log("start", "VLService was not started");
    if (startWithConsole_ != 0) N1Click();
  }
  outcome.showIcon = trey_ != 0;
  outcome.endNow = trey_ == 0;
  return outcome;
}

bool TForm1::AddTrayIcon(const std::function<bool()>& tryAdd, std::stop_token stop) {
  if (RetryEvery(clock_, kTrayAttempts, kTrayAttemptInterval, tryAdd, stop)) return true;
  Log("tray", "no tray to show the icon in; running without it");
  return false;
}

bool TForm1::AllModulesRunning() const {
  for (std::string_view program : {names::kService, names::kServer, names::kManager})
    if (FindProgramsUnderRoot(options_.root, program).empty()) return false;
  return true;
}

bool TForm1::N1Click() {
  if (options_.startConsole) return options_.startConsole();
  SpawnOptions spawn;
  spawn.detached = true;  // the console outlives the launcher, and we never hold its zombie
  std::error_code ec;
  if (SpawnProcess(Path(names::kConsoleFolder, names::kConsole), {}, spawn, &ec).Valid()) return true;
  Log("console", "cannot start VLConsole: " + ec.message());
  return false;
}

void TForm1::N2Click(const std::function<void()>& iconGone) {
  closing_.request_stop();  // a watcher restart in progress gives way
  MutexLock lock(restartMutex_);
  if (options_.control->RequestStop() && !WaitForServiceStop({}))
    Log("exit", "VLService has not stopped in time; its leftovers are ended");
  EndPrograms({names::kService, names::kServer, names::kManager});
  if (iconGone) iconGone();
  exiting_ = true;

  // One console or VLHttp still running is asked to end, without a wait.
  auto rest = OwnPrograms(options_.root, {names::kConsole, names::kServer});
  if (!rest.empty()) {
    ProcessHandle first = ProcessHandle::Open(rest.front().pid, rest.front().executable);
    if (first.Valid()) first.AskToEnd();
  }
}

void TForm1::N3Click() {
  if (auto ec = WriteExchangeFile(Path(names::kManagerFolder, names::kRestartFlag), std::string_view()))
    Log("restart", "cannot write the restart flag: " + ec.message());
  Restart(closing_.get_token());
}

bool TForm1::OnRestartFlag(const WatchRecord& record) {
  if (record.name != names::kRestartRequest) return false;
  // One request gives several change records; only the one that removes the flag acts.
  std::error_code ec;
  if (!fs::remove(Path(names::kServerFolder, names::kRestartRequest), ec)) return false;
  if (closing_.get_token().stop_requested()) return false;
  Restart(closing_.get_token());
  return true;
}

void TForm1::Restart(std::stop_token stop) {
  MutexLock lock(restartMutex_);
  if (stop.stop_requested()) return;
  // The service's own stop finishes its recordings and ends VLManager, VLHttp and VLCti.
  if (options_.control->RequestStop()) {
    if (!WaitForServiceStop(stop)) {
      if (stop.stop_requested()) return;
      Log("restart", "VLService has not stopped in time; its leftovers are ended");
    }
  } else {
    Log("restart", "VLService cannot be asked to stop");
  }
  EndPrograms({names::kService, names::kServer, names::kManager, names::kCti});
  if (stop.stop_requested()) return;
  if (!options_.control->Start()) Log("restart", "VLService was not started");
}

bool TForm1::WaitForServiceStop(std::stop_token stop) {
  return RetryEvery(
      clock_, kStopPolls, kStopPollInterval,
      [this] {
        ServiceState state = options_.control->Query();
        return state == ServiceState::Stopped || state == ServiceState::NotInstalled;
      },
      stop);
}

void TForm1::EndPrograms(std::initializer_list<std::string_view> programs) {
  for (const RunningProgram& p : OwnPrograms(options_.root, programs)) {
    Log("end", "ending " + p.executable.string() + " (" + std::to_string(p.pid) + ")");
    if (!TerminateProcess(p, kLeftoverStopTimeout)) Log("end", "cannot end " + p.executable.string());
  }
}

}  // namespace vl::launcher
