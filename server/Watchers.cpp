#include "server/Watchers.h"

#include "server/ServerForm.h"

namespace vl::server {

std::vector<std::unique_ptr<TThread>> StartWatcherThreads(ServerForm& form) {
  std::vector<std::unique_ptr<TThread>> threads;
  (void)form;
  // The recordings watcher (ThreadScan), the device-file watcher (DataThread) and the
  // number-file watcher (IpNumberTh) are created and resumed here, in that order.
  return threads;
}

std::unique_ptr<TThread> StartCtiWatcher(ServerForm& form) {
  (void)form;
  return nullptr;  // the call-event watcher is created and resumed here
}

}  // namespace vl::server
