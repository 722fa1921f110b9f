// The telephony call-event monitor VLCti, started from the server's own folder while call-data
// mode 3 lasts and ended when the mode moves away from 3. There is no handshake: when it
// cannot start, no call-event files appear. The server does not end it when the server
// itself ends (the launcher and the recording service do).
#pragma once

#include "server/ServerForm.h"

namespace vl::server {

// Starts VLCti unless the one this server started still runs; the process goes into
// CtiProcess. False when it could not be started.
bool StartCtiLocked(ServerForm& form) REQUIRES(form.SettingsLock);

// Ends the VLCti this server started, if any.
void EndCtiLocked(ServerForm& form) REQUIRES(form.SettingsLock);

}  // namespace vl::server
