// Where Setup and Uninstall put what lies outside the install root. $VOCALON_SYSTEM_ROOT
// moves all of it below a folder of the caller's (tests), and then no system tool
// (systemctl, udevadm) is asked to reload anything: the machine's own /etc is never touched.
#pragma once

#include <filesystem>

namespace vl::setup {

struct SystemPaths {
  std::filesystem::path unitDir;          // the systemd units
  std::filesystem::path udevRulesDir;
  std::filesystem::path polkitRulesDir;
  std::filesystem::path autostartDir;     // XDG autostart entries of every user
  std::filesystem::path applicationsDir;  // the menu's entries
  std::filesystem::path registryFile;     // $VOCALON_REGISTRY wins, as in every program
  bool redirected = false;

  static SystemPaths FromEnvironment();
};

}  // namespace vl::setup
