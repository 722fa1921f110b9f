#include "server/FolderWatcherThread.h"

#include <chrono>

#include "server/Guarded.h"

namespace vl::server {
namespace {

constexpr std::chrono::milliseconds kWatchRetry{1000};

}  // namespace

FolderWatcherThread::FolderWatcherThread(std::string what, std::string folder, unsigned filters,
                                         WatchOptions options, Clock* clock)
    : TThread(clock),
      what_(std::move(what)), folder_(std::move(folder)), filters_(filters), options_(options), watch_(NewWatch()) {}

FolderWatcherThread::~FolderWatcherThread() { TerminateAndWait(); }

std::shared_ptr<WatchFolder> FolderWatcherThread::NewWatch() const {
  return std::make_shared<WatchFolder>(folder_, filters_, options_);
}

void FolderWatcherThread::TerminatedSet() {
  MutexLock lock(watchMutex_);
  if (watch_) watch_->Stop();
}

void FolderWatcherThread::Execute() {
  for (bool again = false; !Terminated(); again = true) {
    std::shared_ptr<WatchFolder> watch;
    {
      MutexLock lock(watchMutex_);
      if (!watch_) watch_ = NewWatch();
      watch = watch_;
    }
    if (Terminated()) break;
    // Whatever changed while the folder was not watched is picked up as after an overflow.
    if (again) RunGuarded(what_, [&] { OnOverflow(); });
    // Run ends on Stop (terminating) or when the folder cannot be watched: look again later.
    watch->Run([this](const WatchRecord& r) { RunGuarded(what_, [&] { OnRecord(r); }); },
               [this] { RunGuarded(what_, [&] { OnOverflow(); }); });
    {
      MutexLock lock(watchMutex_);
      watch_.reset();
    }
    if (WaitForTerminate(kWatchRetry)) break;
  }
}

}  // namespace vl::server
