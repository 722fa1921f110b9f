#include "setup/WizardStart.h"

#include <stdlib.h>

#include <ostream>

#include "common/platform/ExchangeFile.h"
#include "common/platform/Process.h"
#include "common/platform/StopSignals.h"
#include "setup/InstallLayout.h"
#include "setup/Installer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl::setup {
namespace {

// The private folder and what is in it go when Setup is done with the wizard.
struct PrivateFolder {
  fs::path path;
  ~PrivateFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = getenv(name); v && *v) return true;
  return false;
}

std::optional<int> SetupChunk(std::string_view program) {
  for (const LayoutEntry& e : InstallLayout())
    if (e.chunk && e.component == Component::Setup && e.sourceName == program) return e.chunk;
  return std::nullopt;
}

int RunWizard(const fs::path& installerFile, std::ostream& err) {
  const char* hint = "\"Setup --install\" installs without a window";
  auto payload = Payload::Open(installerFile, kPayloadChunks);
  if (!payload) {
    err << "Setup: " << payload.error() << "\n";
    return 1;
  }
  const std::optional<int> chunk = SetupChunk("SetupWizard");
  if (!chunk || payload->Size(*chunk) == 0) {
    err << "Setup: this installer carries no wizard; " << hint << "\n";
    return 1;
  }
  if (std::string why = EnsurePackages(WizardPackages(), true); !why.empty()) {
    err << "Setup: the wizard's window: " << why << "\n" << hint << "\n";
    return 1;
  }
  PrivateFolder folder;
  std::string made = (fs::temp_directory_path() / "vocalon-setup-XXXXXX").string();
  if (!mkdtemp(made.data())) {  // 0700: only we may put a program there
    err << "Setup: cannot make a folder for the wizard in " << fs::temp_directory_path().string() << "\n";
    return 1;
  }
  folder.path = made;
  const fs::path program = folder.path / "SetupWizard";
  std::string bytes;
  if (auto read = payload->Read(*chunk, bytes)) {
    err << "Setup: the installer: " << read.message() << "\n";
    return 1;
  }
  if (auto wrote = WriteExchangeFile(program, bytes, {.mode = 0700})) {
    err << "Setup: " << program.string() << ": " << wrote.message() << "\n";
    return 1;
  }
  bytes = std::string();

  // Ctrl+C or a hang-up reaches the wizard, and Setup still removes it afterwards.
  CaughtStopSignals signals;
  std::error_code ec;
  ProcessHandle wizard = SpawnProcess(program, {"--installer", installerFile.string()}, {}, &ec);
  int status = 1;
  if (!wizard.Valid()) {
    err << "Setup: cannot start the wizard: " << ec.message() << "\n" << hint << "\n";
  } else {
    while (!wizard.Wait(200ms))
      if (const int s = signals.Take()) wizard.Signal(s);
    status = wizard.ExitStatus().value_or(1);
    if (status > 1) err << "Setup: the wizard ended with status " << status << "; " << hint << "\n";
  }
  return status;
}

}  // namespace vl::setup
