// The loop every watcher thread of VLHttp runs over its folder: each record goes to
// OnRecord inside RunGuarded (one bad file never ends the thread); when the folder cannot
// be watched, a new watch is tried a second later; Terminate() ends the loop at once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/Mutex.h"
#include "common/platform/TThread.h"
#include "common/platform/WatchFolder.h"

namespace vl::server {

class FolderWatcherThread : public TThread {
 public:
  ~FolderWatcherThread() override;

  const std::string& WatchedFolder() const { return folder_; }

 protected:
  // The watch is made here, before the thread runs, so what happens once the server is up
  // is seen. what: the name the log gives the thread's failures.
  // clock: what WaitForTerminate() sleeps on (the system clock when null).
  FolderWatcherThread(std::string what, std::string folder, unsigned filters, WatchOptions options,
                      Clock* clock = nullptr);

  // One change as the watch reports it (names relative, as on disk).
  virtual void OnRecord(const WatchRecord& record) = 0;
  // Changes were lost (the watch overflowed); nothing by default.
  virtual void OnOverflow() {}

  void Execute() final;
  void TerminatedSet() final;

 private:
  std::shared_ptr<WatchFolder> NewWatch() const;

  const std::string what_;
  const std::string folder_;
  const unsigned filters_;
  const WatchOptions options_;
  Mutex watchMutex_;
  std::shared_ptr<WatchFolder> watch_ GUARDED_BY(watchMutex_);
};

// The regular files of a folder whose names pass `wanted` ('.' names never), oldest first: what a
// watcher that lost changes handles again.
std::vector<std::string> FilesOldestFirst(const std::string& folder,
                                          const std::function<bool(std::string_view name)>& wanted);

}  // namespace vl::server
