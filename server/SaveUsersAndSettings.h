// Writing the users and settings the server holds back to `data` of the manager folder.
#pragma once

#include "server/ServerForm.h"

namespace vl::server {

// Matches the held storage formats against the format catalogue, hashes any clear password
// left from an older file and writes `data` (temporary name and rename, mode 0600). On success the members hold what was written; on failure they keep
// their values, the old file stays, and the failure is logged. VLManager reloads on its own.
bool SaveUsersAndSettings(ServerForm& form) REQUIRES(form.SettingsLock);

}  // namespace vl::server
