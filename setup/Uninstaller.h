// Uninstall: removes the chosen components of the installation it belongs to. It trusts no
// path it is told: it works only below its own folder, and only when the registry's `path`
// names that same folder (compared canonically); it never follows a symbolic link (a link
// is removed as a name, never what it points at). It stops and deletes the service before
// removing the server's programs. The call database, the recordings and the registry values
// stay; the uninstaller removes itself, its menu entries and the empty root only when no
// component remains.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "setup/SystemPaths.h"

namespace vl::setup {

struct UninstallOptions {
  std::filesystem::path ownFolder;  // where the running Uninstall lies: the install root
  bool server = false;
  bool console = false;
  SystemPaths system;
};

// Empty on success, else why nothing (or not everything) was removed.
std::string Uninstall(const UninstallOptions& options, const std::function<void(int)>& progress = {});

}  // namespace vl::setup
