#include "server/SaveUsersAndSettings.h"

#include "common/Names.h"
#include "common/SettingsScramble.h"
#include "common/audio/SettingsFormats.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {

bool SaveUsersAndSettings(ServerForm& form) {
  auto saved = audio::SaveMatchedSettingsFile(form.ManagerPath(names::kSettingsFile), form.Settings,
                                              LoadSettingsKey());
  if (!saved) Log("settings", "cannot write the users and settings: " + saved.error());
  return saved.ok();
}

}  // namespace vl::server
