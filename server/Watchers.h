// The watcher threads of VLHttp: started by the start-up once the users, settings and
// languages are loaded and before the request port opens; they run until the program
// ends. Each handles every folder record inside RunGuarded, so one bad file never ends it.
#pragma once

#include <memory>
#include <vector>

#include "common/platform/TThread.h"
#include "server/ServerForm.h"

namespace vl::server {

// Starts every watcher thread; the caller keeps them (stopping them ends the watch).
std::vector<std::unique_ptr<TThread>> StartWatcherThreads(ServerForm& form);

// The call-event watcher (CtiThread) of call-data mode 3, running.
// The result goes into CtiWatcher, hence the lock.
std::unique_ptr<TThread> StartCtiWatcher(ServerForm& form) REQUIRES(form.SettingsLock);

}  // namespace vl::server
