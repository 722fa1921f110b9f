#include "server/Watchers.h"

#include "server/CtiThread.h"
#include "server/DataThread.h"
#include "server/IpNumberTh.h"
#include "server/ServerForm.h"
#include "server/ThreadScan.h"

namespace vl::server {

std::vector<std::unique_ptr<TThread>> StartWatcherThreads(ServerForm& form) {
  std::vector<std::unique_ptr<TThread>> threads;
  // The recordings watcher (ThreadScan), the device-file watcher (DataThread) and the
  // number-file watcher (IpNumberTh) are created and resumed here, in that order.
  threads.push_back(std::make_unique<ThreadScan>(form));
  threads.push_back(std::make_unique<DataThread>(form));
  threads.push_back(std::make_unique<IpNumberTh>(form, form.ServerFolder));
  for (auto& thread : threads) thread->Resume();
  return threads;
}

std::unique_ptr<TThread> StartCtiWatcher(ServerForm& form) {
  auto watcher = std::make_unique<CtiThread>(form, form.ServerFolder);
  watcher->Resume();
  return watcher;
}

}  // namespace vl::server
