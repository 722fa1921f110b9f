#include "setup/Installer.h"

#include <stdlib.h>

#include <algorithm>
#include <sstream>

#include "common/Names.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/platform/Accounts.h"
#include "common/platform/Cp1251.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/FileModes.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "common/platform/ServiceControl.h"
#include "setup/InstallLayout.h"
#include "setup/SystemFiles.h"
#include "tools/seed-root/SeedRoot.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl::setup {
namespace {

constexpr auto kToolTimeout = 120s;
constexpr FileMode kProgramMode = 0750;  // the group runs the programs; nobody else
constexpr FileMode kInstallRootMode = 0750;  // root's: the group enters it, only root adds or renames
constexpr auto kAptTimeout = 30min;

// The software manual: the console opens it under this name.
constexpr std::string_view kManualSource = "ПО Vocalon - Инструкция.pdf";
constexpr std::string_view kManualName = "Vocalon6 Инструкция.pdf";
constexpr std::string_view kDeviceManuals[] = {
    "Korvid QT1-W  QT4  QT4-X - Инструкция.pdf", "Korvid QB1 - Инструкция.pdf",
    "Korvid QB1-X - Инструкция.pdf",             "Korvid QC8  QC8-X - Инструкция.pdf",
    "Korvid QMS Инструкция.pdf",                 "Korvid QMS-K - Инструкция.pdf",
};
constexpr std::string_view kAnnouncements[] = {
    "Для улучшения качества обслуживания разговор записывается.wav",
    "Разговор записывается.wav",
};

bool Wanted(Component c, const InstallOptions& o) {
  return c == Component::All || (c == Component::Server && o.server) || (c == Component::Console && o.console);
}

std::string Failed(const fs::path& path, const std::error_code& ec) { return path.string() + ": " + ec.message(); }

std::optional<CommandResult> RunTool(const std::string& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeout = kToolTimeout) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    fs::path p = fs::path(dir) / program;
    if (MayExecute(p)) return RunCommand(p, args, timeout);
  }
  return std::nullopt;
}

bool Ran(const std::optional<CommandResult>& r) { return r && r->exitStatus == 0; }

// A copy from the installer's folder, replacing the target by rename; a missing source is
// skipped (the manuals and announcements are optional).
std::string CopyBeside(const fs::path& from, const fs::path& to, FileMode mode) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return {};
  const fs::path temp = to.parent_path() / ("." + to.filename().string() + ".new");
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(temp, static_cast<fs::perms>(mode), ec);
  if (!ec) fs::rename(temp, to, ec);
  if (ec) {
    fs::remove(temp);
    return Failed(to, ec);
  }
  return {};
}

class Procedure {
 public:
  Procedure(const InstallOptions& o, const Payload& p, const std::function<void(int)>& progress)
      : o_(o), payload_(p), progress_(progress), registry_(o.system.registryFile) {}

  std::string Run() {
    if (std::string why = CheckInstallRoot(o_.root); !why.empty()) return why;
    if (!o_.server && !o_.console) return "no component chosen";
    if (std::string why = Packages(); !why.empty()) return why;
    Progress(5);
    found_ = FindInstallation(o_.system.registryFile, o_.root);
    std::string why;
    for (auto step : {&Procedure::RenameOlder, &Procedure::Folders, &Procedure::CopyFromOlder, &Procedure::Files,
                      &Procedure::Settings, &Procedure::RegistryValues,
                      &Procedure::BesideFiles, &Procedure::Service, &Procedure::Menu, &Procedure::Accounts}) {
      why = (this->*step)();
      if (!why.empty()) return why;
    }
    Progress(100);
    return {};
  }

 private:
  void Progress(int value) {
    if (progress_) progress_(value);
  }
  fs::path At(std::string_view rel) const { return o_.root / rel; }
  fs::path Manager() const { return At(names::kManagerFolder); }

  std::string Packages() { return EnsurePackages(RuntimePackages(o_.server, o_.console), o_.mayInstallPackages); }

  std::string Folders() {
    std::vector<std::string> folders = {"", std::string(names::kLockFolder)};
    if (o_.server)
      for (std::string_view f : {names::kServiceFolder, names::kManagerFolder, names::kServerFolder})
        folders.emplace_back(f);
    if (o_.server) {
      folders.push_back(std::string(names::kManagerFolder) + "/" + std::string(names::kTempData));
      folders.push_back(std::string(names::kManagerFolder) + "/" + std::string(names::kVoiceData));
    }
    if (o_.console) {
      folders.emplace_back(names::kConsoleFolder);
      folders.push_back(std::string(names::kConsoleFolder) + "/" + std::string(names::kTempData));
    }
    for (const auto& f : folders) {
      std::error_code ec;
      fs::create_directories(At(f), ec);
      if (ec || !fs::is_directory(At(f))) return "Невозможно создать папку! " + Failed(At(f), ec);
      madeFolders_.push_back(At(f));
    }
    Progress(10);
    return {};
  }

  // An upgrade of a 5.x installation into the same place under the new name: its programs
  // are stopped and the folder renamed first, and a failed rename stops the procedure, so
  // nothing is installed into a folder that then keeps its old name.
  std::string RenameOlder() {
    if (found_.mode != 5 || !found_.sameFolder) return {};
    StopPrograms(found_.oldRoot);
    std::error_code ec;
    if (fs::exists(o_.root, ec)) return "cannot rename " + found_.oldRoot.string() + ": " + o_.root.string() + " exists";
    fs::rename(found_.oldRoot, o_.root, ec);
    if (ec) return "cannot rename " + found_.oldRoot.string() + " to " + o_.root.string() + ": " + ec.message();
    return {};
  }

  // A reinstall or upgrade into another folder takes the device files, the call database and
  // the users-and-settings file of the older one, where the new folder has none.
  std::string CopyFromOlder() {
    if (found_.mode == 0 || found_.sameFolder || !o_.server) return {};
    for (std::string_view name : {"QB", "QT", "QC", "Records.db", "data"}) {
      const fs::path from = found_.oldRoot / names::kManagerFolder / name;
      const fs::path to = Manager() / name;
      std::error_code ec;
      if (!fs::is_regular_file(from, ec) || fs::exists(to, ec)) continue;
      fs::copy_file(from, to, ec);
      if (ec) return Failed(to, ec);
    }
    return {};
  }

  // Programs always (a reinstall replaces them); the language table always; the device files
  // and the call database only where missing.
  std::string Files() {
    int done = 0;
    for (const LayoutEntry& e : InstallLayout()) {
      ++done;
      if (!e.chunk || e.source == SourceKind::None || !Wanted(e.component, o_)) continue;
      if (payload_.Size(*e.chunk) == 0) continue;  // the build made none
      const fs::path target = At(e.file.string());
      std::error_code ec;
      const bool keep = e.source == SourceKind::DeviceFile || e.source == SourceKind::RecordsDb;
      if (keep && fs::exists(target, ec)) continue;
      std::string bytes;
      if (auto read = payload_.Read(*e.chunk, bytes)) return "the installer: " + read.message();
      const FileMode mode = e.source == SourceKind::Program ? kProgramMode : kSharedFileMode;
      if (auto wrote = WriteExchangeFile(target, bytes, {.mode = mode, .sync = true, .noReplace = keep});
          wrote && !(keep && wrote == std::errc::file_exists))
        return Failed(target, wrote);
      Progress(10 + 50 * done / static_cast<int>(InstallLayout().size()));
    }
    return {};
  }

  // The users-and-settings file where none is: the one administrator with the password given
  // (stored as its hash); an existing file keeps its users.
  std::string Settings() {
    if (!o_.server) return {};
    const fs::path data = Manager() / names::kSettingsFile;
    std::error_code ec;
    if (found_.mode == 5 && fs::exists(data, ec)) {
      if (std::string why = ConvertOlderSettings(data, LoadSettingsKey(registry_)); !why.empty()) return why;
    } else if (!fs::exists(data, ec)) {
      UsersAndSettingsFile settings = seed::SeedSettings(Manager());
      settings.Users.front().Password = o_.adminPassword;
      if (auto saved = SaveSettingsFile(data.string(), settings, LoadSettingsKey(registry_)); !saved)
        return data.string() + ": " + saved.error();
    }
    std::string error;
    if (!seed::SeedInstallRoot(o_.root, o_.system.registryFile, error)) return error;
    Progress(70);
    return {};
  }

  void StopPrograms(const fs::path& root) {
    MakeServiceControl(root)->Stop(std::chrono::seconds(60));
    for (std::string_view program : {names::kLauncher, names::kConsole, names::kService, names::kManager,
                                     names::kServer, std::string_view("VLCti")})
      for (const RunningProgram& p : FindProgramsUnderRoot(root, program)) TerminateProcess(p, std::chrono::seconds(5));
  }

  std::string RegistryValues() {
    const std::string rootKey(names::kRegistryRoot);
    std::error_code ec = registry_.SetString(rootKey, "path", o_.root.string());
    if (!ec && o_.console) ec = registry_.SetString(names::kConsoleRegistryKey, names::kConsoleTempDataValue, " ");
    if (!ec && o_.server) {
      registry_.DeleteValue(names::kRunRegistryKey, names::kLauncherRunValue);
      ec = registry_.SetDword(names::kServiceRegistryKey, names::kStartWithConsoleValue, o_.console ? 1 : 0);
      if (!ec) ec = registry_.SetDword(names::kServiceRegistryKey, names::kTreyValue, 1);
    }
    return ec ? Failed(registry_.File(), ec) : std::string();
  }

  // The manuals and the announcements lie beside the installer; missing ones are skipped.
  std::string BesideFiles() {
    if (o_.installerFolder.empty()) return {};
    std::string why = CopyBeside(o_.installerFolder / kManualSource, At(kManualName), kSharedFileMode);
    if (!o_.server) return why;
    for (std::string_view m : kDeviceManuals)
      if (why.empty()) why = CopyBeside(o_.installerFolder / m, At(m), kSharedFileMode);
    for (std::string_view a : kAnnouncements)
      if (why.empty()) why = CopyBeside(o_.installerFolder / a, Manager() / a, kSharedFileMode);
    Progress(80);
    return why;
  }

  // As root: the service account and group, the desktop users in it, and the tree theirs:
  // folders 2770 (set-group-id, so what members' programs create stays the group's), files
  // 0660, programs 0750, the users-and-settings file and the SQL Server settings 0600. The
  // root folder itself and the uninstaller with its wizard stay root's (the group reads and
  // runs them): an administrator runs the uninstaller as root, so neither the service account
  // nor a member may replace it or rename anything beside it. Every name is reached without
  // going through a link: the group could swap one of its folders for a link meanwhile.
  std::string Accounts() {
    if (!IsSuperuser()) return {};
    const std::string account(names::kServiceAccount);
    // What counts is that they exist afterwards: another run may make them at the same moment.
    if (!GroupIdOf(account)) {
      RunTool("groupadd", {"--system", account});
      if (!GroupIdOf(account)) return "cannot make the group " + account;
    }
    if (!UserIdOf(account)) {
      RunTool("useradd", {"--system", "--gid", account, "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                          "/usr/sbin/nologin", account});
      if (!UserIdOf(account)) return "cannot make the user " + account;
    }
    for (const std::string& user : o_.users) {
      if (!UserIdOf(user)) return "no such user: " + user;
      if (!Ran(RunTool("usermod", {"--append", "--groups", account, user}))) return "cannot add " + user + " to " + account;
    }
    const std::optional<UserId> uid = UserIdOf(account);
    const std::optional<GroupId> gid = GroupIdOf(account);
    if (!uid || !gid) return "the account " + account + " is missing";
    auto give = [&](const fs::path& folder, const fs::path& rel, UserId owner,
                    const std::function<FileMode(const NameKind&)>& modeFor) -> std::string {
      if (std::error_code ec = SetOwnerAndModeBelow(folder, rel, owner, *gid, modeFor)) return Failed(folder / rel, ec);
      return {};
    };
    auto fixed = [](FileMode mode) { return [mode](const NameKind&) { return mode; }; };
    std::string why = give(o_.root, {}, 0, fixed(kInstallRootMode));
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(o_.root, ec);
         why.empty() && !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path rel = it->path().lexically_relative(o_.root);
      const fs::path name = rel.filename();
      const bool rootRuns = it.depth() == 0 && (name == names::kUninstall || name == names::kUninstallWizard);
      why = give(o_.root, rel, rootRuns ? 0 : *uid, [&](const NameKind& kind) -> FileMode {
        if (kind.folder) return kRootFolderMode;
        if (name == names::kSettingsFile || name == names::kSqlServerIni) return kSecretFileMode;
        if (name.extension() == ".log") return kLogFileMode;
        return kind.executable ? kProgramMode : kSharedFileMode;
      });
    }
    if (why.empty() && ec) why = Failed(o_.root, ec);
    // VLHttp rewrites the registry file by rename: its folder is the group's too.
    const fs::path registryFolder = o_.system.registryFile.parent_path();
    if (why.empty()) why = give(registryFolder, {}, *uid, fixed(kRootFolderMode));
    if (why.empty() && fs::exists(o_.system.registryFile, ec))
      why = give(registryFolder, o_.system.registryFile.filename(), *uid, fixed(kSharedFileMode));
    if (!why.empty()) return why;
    Progress(85);
    return {};
  }

  // The unit, disabled (demand start), the recorders' udev rule and the polkit rule. Where
  // systemd does not run (containers), the service is registered with our own supervisor.
  std::string Service() {
    if (!o_.server) return {};
    const fs::path program = At(names::kServiceFolder) / names::kService;
    auto unit = ServiceUnitText(program);
    if (!unit) return "the install folder cannot be run by systemd: " + o_.root.string();
    struct {
      fs::path folder;
      std::string name;
      std::string text;
    } files[] = {{o_.system.unitDir, std::string(names::kServiceUnit), *unit},
                 {o_.system.udevRulesDir, std::string(kUdevRuleFile), UdevRuleText()},
                 {o_.system.polkitRulesDir, std::string(kPolkitRuleFile), PolkitRuleText()}};
    for (const auto& f : files) {
      std::error_code ec;
      fs::create_directories(f.folder, ec);
      if (auto wrote = WriteExchangeFile(f.folder / f.name, f.text, {.mode = 0644})) return Failed(f.folder / f.name, wrote);
    }
    // The group's requests for automatic start, served by root-owned path units.
    const fs::path requests = o_.system.registryFile.parent_path();
    auto autostart = AutostartUnits(requests);
    if (!autostart) return "systemd cannot watch the registry's folder " + requests.string();
    for (const UnitFile& u : *autostart)
      if (auto wrote = WriteExchangeFile(o_.system.unitDir / u.name, u.text, {.mode = 0644}))
        return Failed(o_.system.unitDir / u.name, wrote);
    if (!o_.system.redirected) {
      if (SystemdRuns()) {
        RunTool("systemctl", {"daemon-reload"});
        if (!Ran(RunTool("systemctl", {"enable", "--now", AutostartPathUnitName(ServiceStartType::Automatic),
                                       AutostartPathUnitName(ServiceStartType::Demand)})))
          return "cannot enable the units that serve the automatic start's requests";
      }
      RunTool("udevadm", {"control", "--reload-rules"});
    }
    if (!SystemdRuns() || o_.system.redirected) {
      auto supervisor = MakeSupervisorServiceControl(SupervisorStateDir(o_.root));
      if (!supervisor->Create(program, ServiceStartType::Demand)) return "cannot register the service";
    }
    Progress(90);
    return {};
  }

  // The menu's entries and the launcher's start at logon for every user.
  std::string Menu() {
    struct Entry {
      std::string file, name;
      fs::path program;
      std::string arguments;
      bool when;
    };
    const fs::path console = At(names::kConsoleFolder) / names::kConsole;
    const fs::path launcher = At(names::kServiceFolder) / names::kLauncher;
    const std::string prefix(kMenuEntryPrefix);
    std::vector<Entry> entries = {
        {prefix + "console.desktop", "Vocalon Console", console, "", o_.console},
        {prefix + "launcher.desktop", "Vocalon Launcher", launcher, "", o_.server},
        {prefix + "manual.desktop", "Vocalon6 - Инструкция", "/usr/bin/xdg-open", At(kManualName).string(),
         fs::exists(At(kManualName))},
        {prefix + "uninstall.desktop", "Uninstall", At(names::kUninstallWizard), "", fs::exists(At(names::kUninstallWizard))},
    };
    int i = 0;
    for (std::string_view m : kDeviceManuals) {
      ++i;
      entries.push_back({prefix + "manual-" + std::to_string(i) + ".desktop",
                         std::string(m.substr(0, m.size() - 4)), "/usr/bin/xdg-open", At(m).string(),
                         o_.server && fs::exists(At(m))});
    }
    std::error_code ec;
    fs::create_directories(o_.system.applicationsDir, ec);
    for (const Entry& e : entries) {
      const fs::path file = o_.system.applicationsDir / e.file;
      if (!e.when) {
        fs::remove(file, ec);
        continue;
      }
      const std::string text = DesktopEntryText(e.name, e.program, e.arguments, e.program.parent_path(), false);
      if (auto wrote = WriteExchangeFile(file, text, {.mode = 0644})) return Failed(file, wrote);
    }
    if (o_.server) {
      fs::create_directories(o_.system.autostartDir, ec);
      const fs::path file = o_.system.autostartDir / kAutostartFile;
      const std::string text = DesktopEntryText("Vocalon Launcher", launcher, names::kLauncherAutoStartArg,
                                                launcher.parent_path(), true);
      if (auto wrote = WriteExchangeFile(file, text, {.mode = 0644})) return Failed(file, wrote);
    }
    Progress(95);
    return {};
  }

  const InstallOptions& o_;
  const Payload& payload_;
  const std::function<void(int)>& progress_;
  Registry registry_;
  FoundInstallation found_;
  std::vector<fs::path> madeFolders_;
};

}  // namespace

void UpgradeSettings(UsersAndSettingsFile& settings) {
  settings.QtFileFormat = QtRecordingFormat();
  settings.OtherFileFormat = OtherRecordingFormat();
  for (std::string* folder : {&settings.StorageFolder, &settings.DatabaseFolder})
    if (auto at = folder->find("Vocalon5"); at != std::string::npos) (*folder)[at + 7] = '6';
}

std::string ConvertOlderSettings(const fs::path& data, const SettingsKey& key) {
  auto settings = LoadSettingsFile(data.string(), key);
  if (!settings) return data.string() + " cannot be read, so it is kept as it is: " + settings.error();
  UpgradeSettings(*settings);
  // Written by a temporary name and renamed over the old file: it is never deleted first.
  if (auto saved = SaveSettingsFile(data.string(), *settings, key); !saved) return data.string() + ": " + saved.error();
  return {};
}

std::string CheckInstallRoot(const fs::path& root) {
  if (!root.is_absolute()) return "the install folder must be an absolute path: " + root.string();
  for (const auto& part : root)
    if (part == ".." || part == ".") return "the install folder must be a plain path: " + root.string();
  const fs::path normal = root.lexically_normal();
  std::string text = normal.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  for (std::string_view system : {"/", "/bin", "/boot", "/dev", "/etc", "/home", "/lib", "/lib64", "/opt", "/proc",
                                  "/root", "/run", "/sbin", "/srv", "/sys", "/tmp", "/usr", "/var", "/mnt"})
    if (text == system) return "not a folder to install into: " + text;
  if (!ServiceUnitText(normal / names::kServiceFolder / names::kService))
    return "the install folder's name has characters the service manager cannot run: " + text;
  return {};
}

FoundInstallation FindInstallation(const fs::path& registryFile, const fs::path& root) {
  FoundInstallation found;
  Registry registry(registryFile);
  auto path = registry.GetString(names::kRegistryRoot, "path");
  if (!path) return found;
  std::string old = *path;
  while (!old.empty() && old.back() == ' ') old.pop_back();
  while (!old.empty() && old.front() == ' ') old.erase(0, 1);
  const fs::path oldRoot = old;
  static const char* const kMarkers[] = {"VLConsole/VLConsole", "VLHttpServer/VLHttp", "VLManager/VLManager",
                                         "VLManager/QB", "VLManager/QT", "VLManager/Language.db",
                                         "VLManager/data", "VLService/VLService", "VLService/VLLauncher"};
  std::error_code ec;
  const bool complete = !old.empty() && std::all_of(std::begin(kMarkers), std::end(kMarkers), [&](const char* m) {
    return fs::exists(oldRoot / m, ec);
  });
  if (!complete) return found;
  if (old.find("Vocalon6") != std::string::npos) found.mode = 6;
  else if (old.find("Vocalon5") != std::string::npos) found.mode = 5;
  else return found;
  found.oldRoot = oldRoot;
  if (found.mode == 6) {
    found.sameFolder = fs::path(old).lexically_normal() == root.lexically_normal();
  } else {
    // The 5.x folder at the same place under the new version's name.
    std::string renamed = old;
    while (renamed.size() > 1 && renamed.back() == '/') renamed.pop_back();
    renamed.back() = '6';
    found.sameFolder = old.size() > 5 && fs::path(renamed).lexically_normal() == root.lexically_normal();
  }
  return found;
}

std::vector<std::string> MissingPackages(const std::vector<std::string>& packages) {
  std::vector<std::string> missing;
  for (const std::string& p : packages) {
    auto r = RunTool("dpkg-query", {"-W", "-f=${Status}", p});
    if (!r || r->exitStatus != 0 || r->output.find("install ok installed") == std::string::npos) missing.push_back(p);
  }
  return missing;
}

std::vector<std::string> RuntimePackages(bool server, bool console) {
  // polkitd reads the rule that lets the service group control the service; pkexec asks for
  // root when the uninstall wizard is started from the menu.
  std::vector<std::string> p = {"libsqlite3-0", "libcrypt1", "libgsm1", "libmp3lame0", "libbcg729-0", "polkitd", "pkexec"};
  if (server)
    for (const char* s : {"libftdi1-2", "libpcap0.8", "libodbc2", "tdsodbc", "libqt6widgets6"})
      p.emplace_back(s);
  if (console)
    for (const char* s : {"libqt6widgets6", "libqt6multimedia6", "libxlsxwriter4", "xdg-utils"}) p.emplace_back(s);
  if (const char* extra = getenv("VOCALON_SETUP_EXTRA_PACKAGES")) {
    std::istringstream words(extra);
    for (std::string w; words >> w;) p.push_back(w);
  }
  std::sort(p.begin(), p.end());
  p.erase(std::unique(p.begin(), p.end()), p.end());
  return p;
}

std::vector<std::string> WizardPackages() {
  std::vector<std::string> p = RuntimePackages(false, false);
  p.push_back("libqt6widgets6");  // its X11 and Wayland platform plugins come with libqt6gui6
  return p;
}

std::string EnsurePackages(const std::vector<std::string>& packages, bool mayInstall) {
  std::vector<std::string> missing = MissingPackages(packages);
  if (missing.empty()) return {};
  auto list = [&] {
    std::string names;
    for (const auto& m : missing) names += " " + m;
    return names;
  };
  if (!mayInstall || !IsSuperuser()) return "these packages are needed and not installed:" + list();
  std::vector<std::string> args = {"install", "-y", "--no-install-recommends"};
  args.insert(args.end(), missing.begin(), missing.end());
  auto r = RunTool("apt-get", args, kAptTimeout);
  missing = MissingPackages(missing);
  if (!Ran(r) || !missing.empty()) return "these packages are needed and could not be installed:" + list();
  return {};
}

std::string Install(const InstallOptions& options, const Payload& payload, const std::function<void(int)>& progress) {
  return Procedure(options, payload, progress).Run();
}

}  // namespace vl::setup
