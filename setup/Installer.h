// The install procedure: one plan for the wizard and the command line. It checks first and
// writes after: the payload (checked whole when opened), the install folder, the runtime
// packages. Then it lays out the folders, writes the programs from the payload (each by a
// temporary name and rename, so a running program is replaced, never half-written), seeds
// what a fresh installation holds only where it is missing (users, line names, recordings and
// the call database stay), writes the registry values, the service's unit (disabled), the
// udev and polkit rules and the menu and autostart entries, and, as root, gives the tree to
// the service account.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "setup/Payload.h"
#include "setup/SystemPaths.h"

namespace vl::setup {

inline constexpr std::string_view kDefaultRoot = "/opt/Vocalon6";

struct InstallOptions {
  std::filesystem::path root{std::string(kDefaultRoot)};
  bool server = true;   // the recording service, VLManager, VLHttp, VLCti, the launcher
  bool console = true;  // VLConsole
  std::vector<std::string> users;  // desktop users who join the service group
  // The seed administrator's password, clear; empty is allowed. Used only when no
  // users-and-settings file exists yet.
  std::string adminPassword;
  std::filesystem::path installerFolder;  // manuals and announcement files lie beside it
  SystemPaths system;
  bool mayInstallPackages = true;  // apt-get, as root
};

// An older installation found through the registry's `path`.
struct FoundInstallation {
  int mode = 0;  // 0 fresh, 5 an installation of 5.x, 6 of 6.x
  std::filesystem::path oldRoot;
  bool sameFolder = false;
};
FoundInstallation FindInstallation(const std::filesystem::path& registryFile, const std::filesystem::path& root);

// Why the root cannot be an install folder (relative, "/", a system folder, '..'); empty when
// it can.
std::string CheckInstallRoot(const std::filesystem::path& root);

// The Debian packages the programs need that are not installed.
std::vector<std::string> MissingPackages(const std::vector<std::string>& packages);
// The runtime packages of the chosen components; $VOCALON_SETUP_EXTRA_PACKAGES (blank
// separated) adds to them, so a test can ask for one that cannot be installed.
std::vector<std::string> RuntimePackages(bool server, bool console);
// What the wizard's window needs besides.
std::vector<std::string> WizardPackages();
// Installs the missing ones with apt-get (as root, when allowed); empty when all are there,
// else the refusal naming them.
std::string EnsurePackages(const std::vector<std::string>& packages, bool mayInstall);

// An older (5.x) file's settings for this version: both recording formats the defaults, and
// the first "Vocalon5" of the storage and database folders "Vocalon6".
void UpgradeSettings(UsersAndSettingsFile& settings);
// UpgradeSettings on the file, rewritten in place by rename; empty on success. An unreadable
// file stays as it was and is reported.
std::string ConvertOlderSettings(const std::filesystem::path& data, const SettingsKey& key);

// Runs the procedure; progress gets 0..100. Empty on success, else what went wrong (what was
// written before stays).
std::string Install(const InstallOptions& options, const Payload& payload,
                    const std::function<void(int)>& progress = {});

}  // namespace vl::setup
