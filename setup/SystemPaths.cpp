#include "setup/SystemPaths.h"

#include <stdlib.h>

#include "common/platform/Registry.h"

namespace vl::setup {

SystemPaths SystemPaths::FromEnvironment() {
  std::filesystem::path base = "/";
  SystemPaths p;
  if (const char* root = getenv("VOCALON_SYSTEM_ROOT"); root && *root) {
    base = root;
    p.redirected = true;
  }
  p.unitDir = base / "etc/systemd/system";
  p.udevRulesDir = base / "etc/udev/rules.d";
  p.polkitRulesDir = base / "etc/polkit-1/rules.d";
  p.autostartDir = base / "etc/xdg/autostart";
  p.applicationsDir = base / "usr/share/applications";
  const char* registry = getenv("VOCALON_REGISTRY");
  p.registryFile = registry && *registry ? std::filesystem::path(registry)
                   : p.redirected        ? base / Registry::DefaultFile().relative_path()
                                         : Registry::DefaultFile();
  return p;
}

}  // namespace vl::setup
