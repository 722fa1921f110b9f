#include "setup/Uninstaller.h"

#include <cerrno>
#include <iterator>

#include "common/Names.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "common/platform/RemoveBelow.h"
#include "common/platform/ServiceControl.h"
#include "setup/SystemFiles.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl::setup {
namespace {

// Whether the name is a real folder, not a link to one.
bool IsPlainFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

// Removes a name without following it: a file or a link; a folder only when empty.
void RemoveName(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

class Removal {
 public:
  Removal(const UninstallOptions& o, const fs::path& root, const std::function<void(int)>& progress)
      : o_(o), root_(root), progress_(progress) {}

  void Run() {
    if (o_.server) Server();
    if (o_.console) Console();
    std::error_code ec;
    const bool left = fs::exists(At(names::kServiceFolder) / names::kService, ec) ||
                      fs::exists(At(names::kServiceFolder) / names::kLauncher, ec) ||
                      fs::exists(At(names::kServerFolder) / names::kServer, ec) ||
                      fs::exists(At(names::kConsoleFolder) / names::kConsole, ec);
    if (!left) Itself();
    Progress(100);
  }

 private:
  void Progress(int v) {
    if (progress_) progress_(v);
  }
  fs::path At(std::string_view rel) const { return root_ / rel; }

  // Names below the root are removed through their pinned parents, never through a link: the
  // group may write those folders and swap one for a link while we run as root.
  fs::path Below(const fs::path& p) const {
    const fs::path rel = p.lexically_relative(root_);
    return rel.empty() || *rel.begin() == ".." ? fs::path() : rel;
  }
  void Remove(const fs::path& p) const {
    if (const fs::path rel = Below(p); !rel.empty()) RemoveNameBelow(root_, rel);
  }
  void Empty(const fs::path& p) const {
    if (const fs::path rel = Below(p); !rel.empty()) {
      RemoveFilesBelow(root_, rel);
      RemoveNameBelow(root_, rel);
    }
  }

  void Server() {
    // The service first: its programs are never removed from under it.
    auto control = MakeServiceControl(root_);
    control->Stop(120s);
    for (std::string_view program :
         {names::kLauncher, names::kService, names::kManager, names::kServer, std::string_view("VLCti")})
      for (const RunningProgram& p : FindProgramsUnderRoot(root_, program)) TerminateProcess(p, 5s);
    control->Delete();
    MakeSupervisorServiceControl(SupervisorStateDir(root_))->Delete();
    RemoveName(o_.system.unitDir / names::kServiceUnit);
    // The units that served the automatic start's requests, and any request left.
    const bool systemd = !o_.system.redirected && SystemdRuns();
    for (ServiceStartType type : {ServiceStartType::Automatic, ServiceStartType::Demand}) {
      if (systemd) RunCommand("/usr/bin/systemctl", {"disable", "--now", AutostartPathUnitName(type)}, 60s);
      RemoveName(o_.system.unitDir / AutostartPathUnitName(type));
      RemoveName(o_.system.unitDir / AutostartServiceUnitName(type));
      RemoveName(o_.system.registryFile.parent_path() / AutostartRequestName(type));
    }
    if (systemd) RunCommand("/usr/bin/systemctl", {"daemon-reload"}, 60s);
    Progress(10);

    const fs::path manager = At(names::kManagerFolder);
    Empty(manager / names::kTempData);
    // Every file directly in VLManager but the call database (with its journal files, which
    // hold calls not yet written into it); subfolders such as VoiceData stay.
    std::error_code ec;
    const bool plain = IsPlainFolder(manager);
    if (plain)
      RemoveFilesBelow(root_, names::kManagerFolder, [](std::string_view name) {
        return name == names::kRecordsDb || name == std::string(names::kRecordsDb) + "-wal" ||
               name == std::string(names::kRecordsDb) + "-shm";
      });
    if (plain && !fs::exists(manager / names::kVoiceData, ec)) Remove(manager);
    Progress(20);
    for (auto [folder, programs] : {std::pair{names::kServiceFolder, std::pair{names::kService, names::kLauncher}},
                                    {names::kServerFolder, std::pair{names::kServer, std::string_view("VLCti")}}}) {
      Remove(At(folder) / programs.first);
      Remove(At(folder) / programs.second);
      Remove(At(folder));
    }
    Progress(30);
    // The supervisor's state and the lock files go with the service.
    if (SupervisorStateDir(root_).lexically_normal() == At("run").lexically_normal()) Empty(At("run"));
    Empty(At(names::kLockFolder));
    for (const fs::path& f :
         {o_.system.applicationsDir / (std::string(kMenuEntryPrefix) + "launcher.desktop"),
          o_.system.autostartDir / kAutostartFile, o_.system.udevRulesDir / kUdevRuleFile,
          o_.system.polkitRulesDir / kPolkitRuleFile})
      RemoveName(f);
    Progress(50);
  }

  void Console() {
    const fs::path console = At(names::kConsoleFolder);
    Empty(console / names::kTempData);
    Remove(console / names::kConsole);
    for (const char* picture : {"qb.bmp", "qt.bmp", "qc.bmp"}) Remove(console / picture);
    Remove(console);
    RemoveName(o_.system.applicationsDir / (std::string(kMenuEntryPrefix) + "console.desktop"));
    Progress(90);
  }

  // No component left: the menu's remaining entries, the uninstaller, and the root when empty.
  void Itself() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(o_.system.applicationsDir, ec))
      if (e.path().filename().string().starts_with(kMenuEntryPrefix)) RemoveName(e.path());
    Remove(At(names::kUninstall));
    Remove(At(names::kUninstallWizard));
    for (const char* rest : {"Vocalon6 Инструкция.pdf", "run", "locks"}) Remove(At(rest));
    ::rmdir(root_.c_str());
  }

  const UninstallOptions& o_;
  fs::path root_;
  const std::function<void(int)>& progress_;
};

}  // namespace

std::string Uninstall(const UninstallOptions& options, const std::function<void(int)>& progress) {
  if (!options.server && !options.console) return "no component chosen";
  auto path = Registry(options.system.registryFile).GetString(names::kRegistryRoot, "path");
  const std::string told = Trimmed(path.value_or(""));
  if (told.empty()) return "no installation is recorded (the registry value path is empty): nothing removed";
  std::error_code ec;
  const fs::path root = fs::canonical(told, ec);
  std::error_code ownEc;
  const fs::path own = fs::canonical(options.ownFolder, ownEc);
  if (ec || ownEc || !fs::path(told).is_absolute() || root != own || root == root.root_path())
    return "the recorded installation " + told + " is not this uninstaller's folder " + options.ownFolder.string() +
           ": nothing removed";
  Removal(options, root, progress).Run();
  return {};
}

}  // namespace vl::setup
