// Registering, starting, stopping and querying the recording service VLService.
//
// Two backends, chosen at run time: systemd (unit VLService.service, driven by systemctl)
// where systemd runs, and otherwise (containers, CI) a supervisor of our own that starts the
// program detached and tracks it by a pid file in its state folder. $VOCALON_SERVICE_BACKEND
// ("systemd" or "supervisor") forces one.
//
// Supervisor state folder: $VOCALON_SERVICE_DIR, else <install root>/run. It holds
//   VLService.state    "program=<path>" and "start=<2|3>" lines: the registration
//   VLService.pid      pid, start time (clock ticks since boot) and executable, one a line;
//                      it names the service only while all three still match that process
//   VLService.lock     flock'ed by whoever starts, stops or changes the service
//   VLService.pending  "start" or "stop" while such a call holds the lock
//   VLService.out      the service's stdout and stderr
// Started by root, the supervisor runs the service as the account "vocalon" (keeping
// CAP_NET_RAW and CAP_NET_ADMIN) when the service's folder belongs to that account.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The numbers the Windows service manager reports (SERVICE_STOPPED ...), so callers that
// compare them keep their meaning. NotInstalled has no such number: the entry is missing.
enum class ServiceState : std::uint32_t {
  NotInstalled = 0,
  Stopped = 1,
  StartPending = 2,
  StopPending = 3,
  Running = 4,
};

// SERVICE_AUTO_START and SERVICE_DEMAND_START. Under systemd automatic is an enabled unit,
// demand a disabled one; the supervisor records it only (it has no boot of its own).
enum class ServiceStartType : std::uint32_t {
  Automatic = 2,
  Demand = 3,
};

enum class ServiceBackend { Systemd, Supervisor };

struct ServiceConfig {
  std::filesystem::path program;
  ServiceStartType startType = ServiceStartType::Demand;
};

class ServiceControl {
 public:
  virtual ~ServiceControl() = default;

  virtual ServiceBackend Backend() const = 0;
  // Registers the service to run `program` (absolute). When it is registered already only
  // the program changes; its start type stays.
  virtual bool Create(const std::filesystem::path& program, ServiceStartType startType) = 0;
  virtual bool ChangeStartType(ServiceStartType startType) = 0;
  virtual std::optional<ServiceConfig> QueryConfig() = 0;
  // False when it is not registered, runs already, or cannot be started.
  virtual bool Start() = 0;
  // Asks the service to end (SIGTERM) and waits up to `timeout`; the supervisor then kills
  // it. True when it is stopped on return; false when not registered or still running.
  virtual bool Stop(std::chrono::milliseconds timeout) = 0;
  // Asks the service to end (SIGTERM) and returns at once, for callers that count the wait
  // on a clock of their own. True when asked, or when it is stopped already.
  virtual bool RequestStop() = 0;
  virtual ServiceState Query() = 0;
  // Removes the registration. A running service is not stopped: it is still reported and
  // can still be stopped until it ends.
  virtual bool Delete() = 0;
};

// The backend for this machine (see the top of this file).
ServiceBackend ChooseServiceBackend();
// systemd is the service manager here and systemctl answers.
bool SystemdRuns();
// The service control of the chosen backend, for the installation at `installRoot`.
std::unique_ptr<ServiceControl> MakeServiceControl(const std::filesystem::path& installRoot);
std::unique_ptr<ServiceControl> MakeSupervisorServiceControl(const std::filesystem::path& stateDir);
std::unique_ptr<ServiceControl> MakeSystemdServiceControl(
    const std::filesystem::path& unitDir = "/etc/systemd/system");

// Automatic start as the service group asks for it. Enabling a unit needs root, and polkit
// cannot limit that right to one unit; so the group (VLHttp's settings save) asks root-owned
// path units instead: it puts the file "vlservice-enable" or "vlservice-disable" into the
// request folder (the registry's, which the group owns), and the path unit's oneshot service
// removes that request and enables or disables VLService.service, nothing else. Setup
// installs the units; without them a caller that is not root gets the plain systemctl call.
struct SystemdOptions {
  std::filesystem::path unitDir = "/etc/systemd/system";
  std::filesystem::path requestFolder;  // empty: the registry file's folder
  std::optional<bool> privileged;       // unset: whether we are root
};
std::unique_ptr<ServiceControl> MakeSystemdServiceControl(const SystemdOptions& options);

struct UnitFile {
  std::string name;
  std::string text;
};
// The request file for a start type.
std::string_view AutostartRequestName(ServiceStartType startType);
// The path unit of a start type's requests, and the service it starts.
std::string AutostartPathUnitName(ServiceStartType startType);
std::string AutostartServiceUnitName(ServiceStartType startType);
// The two path units and their services for requests in `requestFolder`; nothing when
// systemd could not watch that folder (not absolute; blanks, quotes, '$', '%' or control
// characters in it).
std::optional<std::vector<UnitFile>> AutostartUnits(const std::filesystem::path& requestFolder);
// $VOCALON_SERVICE_DIR, else <installRoot>/run.
std::filesystem::path SupervisorStateDir(const std::filesystem::path& installRoot);

// The unit file that runs `program`, made from packaging/VLService.service; nothing when
// systemd could not run that path (not absolute; control characters, quotes, backslash or
// '$' in it; a folder ending in a blank).
std::optional<std::string> ServiceUnitText(const std::filesystem::path& program);
// The program a unit's ExecStart runs; nothing when it has none.
std::optional<std::filesystem::path> ServiceUnitProgram(std::string_view unitText);
// The state from `systemctl show -p LoadState -p ActiveState` output.
ServiceState SystemdServiceState(std::string_view showOutput);

}  // namespace vl
