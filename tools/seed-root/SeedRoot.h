// What a fresh install root holds before the programs first run: the users-and-settings
// file with the one administrator, the empty device files and the registry values the
// programs read. Nothing that exists already is replaced, so seeding twice is harmless.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/SettingsFile.h"

namespace vl::seed {

// The settings of a fresh installation: "Administrator" with an empty password, recordings
// and Records.db in the VLManager folder (managerFolder, UTF-8), calls of 10 s or less not kept.
UsersAndSettingsFile SeedSettings(const std::filesystem::path& managerFolder);

// Writes what is missing below root: VLManager/data (mode 0600), the device files QT, QB, QC
// and QMS, the folder VLManager/Messages (group vocalon when it exists, writable by the group),
// and in registryFile the install path, the settings key and the launcher's values.
// False with a reason on the first failure.
bool SeedInstallRoot(const std::filesystem::path& root, const std::filesystem::path& registryFile,
                     std::string& error);

// Gives an emulated QT recorder a record of the QT file with its four lines named
// "Line 1".."Line 4", so its calls are recorded without a console visit first. A serial the
// file already holds is left as it is.
bool AddNamedQtRecorder(const std::filesystem::path& root, std::string_view serial, std::string& error);

}  // namespace vl::seed
