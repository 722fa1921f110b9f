#include <unistd.h>

#include <thread>

#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "common/platform/ServiceControl.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/WholeFile.h"
#include "common/platform/ServiceUnitTemplate.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl {
namespace {

constexpr auto kSystemctlTimeout = 30000ms;
constexpr auto kStopPollStep = 100ms;

std::optional<fs::path> SystemctlPath() {
  for (const char* p : {"/usr/bin/systemctl", "/bin/systemctl"}) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return fs::path(p);
  }
  return std::nullopt;
}

// systemd refuses quotes and backslashes in an executable's path, and would expand "$" in
// argv[0]; control characters would break the unit's lines.
bool Unwritable(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '$') return true;
  return false;
}

// systemd expands "%" specifiers in both lines.
std::string EscapeSpecifiers(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

// "%%" back to "%": what EscapeSpecifiers undoes.
std::string UnescapeSpecifiers(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

template <class F>
void ForEachLine(std::string_view text, F&& f) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    f(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

constexpr ServiceStartType kStartTypes[] = {ServiceStartType::Automatic, ServiceStartType::Demand};

class SystemdServiceControl final : public ServiceControl {
 public:
  explicit SystemdServiceControl(const SystemdOptions& o)
      : unitDir_(o.unitDir),
        unitFile_(o.unitDir / names::kServiceUnit),
        requestFolder_(o.requestFolder.empty() ? Registry::DefaultFile().parent_path() : o.requestFolder),
        privileged_(o.privileged.value_or(geteuid() == 0)) {}

  ServiceBackend Backend() const override { return ServiceBackend::Systemd; }

  bool Create(const fs::path& program, ServiceStartType startType) override {
    auto text = ServiceUnitText(program.lexically_normal());
    if (!text) return false;
    std::error_code ec;
    const bool existed = fs::exists(unitFile_, ec);
    if (WriteExchangeFile(unitFile_, *text, {.mode = 0644, .sync = true})) return false;
    if (!Systemctl({"daemon-reload"})) return false;
    return existed || ChangeStartType(startType);
  }

  bool ChangeStartType(ServiceStartType startType) override {
    std::error_code ec;
    if (!fs::exists(unitFile_, ec)) return false;
    if (!privileged_ && fs::exists(unitDir_ / AutostartPathUnitName(startType), ec)) return Request(startType);
    return Systemctl({startType == ServiceStartType::Automatic ? "enable" : "disable", Unit()});
  }

  std::optional<ServiceConfig> QueryConfig() override {
    auto text = ReadWholeFile(unitFile_, kSmallFileLimit);
    if (!text) return std::nullopt;
    auto program = ServiceUnitProgram(*text);
    if (!program) return std::nullopt;
    ServiceConfig config{*program, ServiceStartType::Demand};
    auto systemctl = SystemctlPath();
    if (systemctl)
      if (auto r = RunCommand(*systemctl, {"is-enabled", Unit()}, kSystemctlTimeout);
          r && Trim(r->output) == "enabled")
        config.startType = ServiceStartType::Automatic;
    return config;
  }

  bool Start() override {
    if (Query() != ServiceState::Stopped) return false;
    return Systemctl({"start", Unit()});
  }

  bool Stop(std::chrono::milliseconds timeout) override {
    ServiceState state = Query();
    if (state == ServiceState::NotInstalled) return false;
    if (state == ServiceState::Stopped) return true;
    // systemd kills what has not ended after TimeoutStopSec; here we only bound our wait.
    if (!Systemctl({"stop", "--no-block", Unit()})) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      state = Query();
      if (state == ServiceState::Stopped || state == ServiceState::NotInstalled) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kStopPollStep);
    }
  }

  bool RequestStop() override {
    ServiceState state = Query();
    if (state == ServiceState::NotInstalled) return false;
    return state == ServiceState::Stopped || Systemctl({"stop", "--no-block", Unit()});
  }

  ServiceState Query() override {
    auto systemctl = SystemctlPath();
    std::optional<CommandResult> r;
    if (systemctl)
      r = RunCommand(*systemctl, {"show", Unit(), "--property=LoadState", "--property=ActiveState"},
                     kSystemctlTimeout);
    if (r && r->exitStatus == 0) return SystemdServiceState(r->output);
    std::error_code ec;
    return fs::exists(unitFile_, ec) ? ServiceState::Stopped : ServiceState::NotInstalled;
  }

  bool Delete() override {
    std::error_code ec;
    if (!fs::exists(unitFile_, ec)) return false;
    Systemctl({"disable", Unit()});
    if (!fs::remove(unitFile_, ec)) return false;
    Systemctl({"daemon-reload"});
    return true;
  }

 private:
  static std::string Unit() { return std::string(names::kServiceUnit); }

  static bool Systemctl(const std::vector<std::string>& args) {
    auto systemctl = SystemctlPath();
    if (!systemctl) return false;
    auto r = RunCommand(*systemctl, args, kSystemctlTimeout);
    return r && r->exitStatus == 0;
  }

  // The opposite request goes first, so the later of two requests is the one that stays.
  bool Request(ServiceStartType startType) {
    std::error_code ec;
    for (ServiceStartType other : kStartTypes)
      if (other != startType) fs::remove(requestFolder_ / AutostartRequestName(other), ec);
    return !WriteExchangeFile(requestFolder_ / AutostartRequestName(startType), "", {.mode = 0660});
  }

  fs::path unitDir_;
  fs::path unitFile_;
  fs::path requestFolder_;
  bool privileged_;
};

}  // namespace

bool SystemdRuns() {
  std::error_code ec;
  if (!fs::is_directory("/run/systemd/system", ec)) return false;
  auto systemctl = SystemctlPath();
  if (!systemctl) return false;
  // Asking the manager itself, so an installed but idle systemd does not count.
  auto r = RunCommand(*systemctl, {"show", "--property=Version"}, 5000ms);
  return r && r->exitStatus == 0;
}

std::unique_ptr<ServiceControl> MakeSystemdServiceControl(const fs::path& unitDir) {
  SystemdOptions options;
  options.unitDir = unitDir;
  return MakeSystemdServiceControl(options);
}

std::unique_ptr<ServiceControl> MakeSystemdServiceControl(const SystemdOptions& options) {
  return std::make_unique<SystemdServiceControl>(options);
}

std::string_view AutostartRequestName(ServiceStartType startType) {
  return startType == ServiceStartType::Automatic ? "vlservice-enable" : "vlservice-disable";
}

std::string AutostartPathUnitName(ServiceStartType startType) {
  return startType == ServiceStartType::Automatic ? "vocalon-autostart-enable.path" : "vocalon-autostart-disable.path";
}

std::string AutostartServiceUnitName(ServiceStartType startType) {
  const std::string path = AutostartPathUnitName(startType);
  return path.substr(0, path.size() - std::string_view(".path").size()) + ".service";
}

std::optional<std::vector<UnitFile>> AutostartUnits(const fs::path& requestFolder) {
  const std::string folder = requestFolder.lexically_normal().string();
  if (!requestFolder.is_absolute() || Unwritable(folder) || folder.find_first_of(" \t%") != std::string::npos)
    return std::nullopt;
  const std::string unit(names::kServiceUnit);
  std::vector<UnitFile> units;
  for (ServiceStartType type : kStartTypes) {
    const std::string verb = type == ServiceStartType::Automatic ? "enable" : "disable";
    const std::string pathUnit = AutostartPathUnitName(type);
    const std::string serviceUnit = AutostartServiceUnitName(type);
    const std::string request = (requestFolder.lexically_normal() / AutostartRequestName(type)).string();
    units.push_back({pathUnit,
                     "# Installed by Setup: the service group's request to " + verb + " " + unit +
                         ".\n"
                         "[Unit]\n"
                         "Description=Vocalon: request to " + verb + " the recording service\n\n"
                         "[Path]\n"
                         "PathExists=" + request + "\n"
                         "Unit=" + serviceUnit + "\n\n"
                         "[Install]\n"
                         "WantedBy=paths.target\n"});
    // The request is taken away first, so a failed call does not trigger again and again.
    units.push_back({serviceUnit,
                     "# Installed by Setup: " + verb + "s " + unit + " alone, when the service group asks.\n"
                         "[Unit]\n"
                         "Description=Vocalon: " + verb + " the recording service as its group asked\n\n"
                         "[Service]\n"
                         "Type=oneshot\n"
                         "ExecStartPre=rm -f \"" + request + "\"\n"
                         "ExecStart=systemctl " + verb + " " + unit + "\n"});
  }
  return units;
}

std::optional<std::string> ServiceUnitText(const fs::path& program) {
  const std::string path = program.string();
  const std::string folder = program.parent_path().string();
  if (!program.is_absolute() || !program.has_filename() || Unwritable(path)) return std::nullopt;
  // The value of WorkingDirectory is taken unquoted: trailing blanks would be trimmed.
  if (folder.ends_with(' ')) return std::nullopt;

  std::string text;
  ForEachLine(kServiceUnitTemplate, [&](std::string_view line) {
    if (line.starts_with("ExecStart="))
      text += "ExecStart=\"" + EscapeSpecifiers(path) + "\"";
    else if (line.starts_with("WorkingDirectory="))
      text += "WorkingDirectory=" + EscapeSpecifiers(folder);
    else
      text += line;
    text += '\n';
  });
  while (text.ends_with("\n\n")) text.pop_back();
  return text;
}

std::optional<fs::path> ServiceUnitProgram(std::string_view unitText) {
  std::optional<std::string_view> value;
  ForEachLine(unitText, [&](std::string_view line) {
    line = Trim(line);
    if (line.starts_with("ExecStart=")) value = Trim(line.substr(10));
  });
  if (!value) return std::nullopt;
  std::string_view v = *value;
  while (!v.empty() && std::string_view("@-:+!").find(v.front()) != std::string_view::npos) v.remove_prefix(1);
  const std::string raw = UnescapeSpecifiers(v);

  std::string word;
  if (!raw.empty() && raw.front() == '"') {
    size_t i = 1;
    for (; i < raw.size() && raw[i] != '"'; ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      word += raw[i];
    }
    if (i >= raw.size()) return std::nullopt;  // no closing quote
  } else {
    word = raw.substr(0, raw.find_first_of(" \t"));
  }
  if (word.empty() || word.front() != '/') return std::nullopt;
  return fs::path(word);
}

ServiceState SystemdServiceState(std::string_view showOutput) {
  std::string_view load, active;
  ForEachLine(showOutput, [&](std::string_view line) {
    line = Trim(line);
    if (line.starts_with("LoadState=")) load = line.substr(10);
    if (line.starts_with("ActiveState=")) active = line.substr(12);
  });
  // A unit removed while it runs is still reported until it ends.
  if (active == "active" || active == "reloading" || active == "refreshing") return ServiceState::Running;
  if (active == "activating") return ServiceState::StartPending;
  if (active == "deactivating") return ServiceState::StopPending;
  if (load.empty() || load == "not-found") return ServiceState::NotInstalled;
  return ServiceState::Stopped;
}

}  // namespace vl
