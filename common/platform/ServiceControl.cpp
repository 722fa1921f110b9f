#include "common/platform/ServiceControl.h"

#include <stdlib.h>

#include <string_view>

#include "common/Names.h"

namespace fs = std::filesystem;

namespace vl {

ServiceBackend ChooseServiceBackend() {
  if (const char* forced = getenv("VOCALON_SERVICE_BACKEND")) {
    std::string_view f = forced;
    if (f == "systemd") return ServiceBackend::Systemd;
    if (f == "supervisor") return ServiceBackend::Supervisor;
  }
  return SystemdRuns() ? ServiceBackend::Systemd : ServiceBackend::Supervisor;
}

fs::path SupervisorStateDir(const fs::path& installRoot) {
  if (const char* dir = getenv("VOCALON_SERVICE_DIR"); dir && *dir) return dir;
  return installRoot / names::kServiceStateFolder;
}

std::unique_ptr<ServiceControl> MakeServiceControl(const fs::path& installRoot) {
  if (ChooseServiceBackend() == ServiceBackend::Systemd) return MakeSystemdServiceControl();
  return MakeSupervisorServiceControl(SupervisorStateDir(installRoot));
}

}  // namespace vl
