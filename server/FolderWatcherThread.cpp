#include "server/FolderWatcherThread.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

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

std::vector<std::string> FilesOldestFirst(const std::string& folder,
                                          const std::function<bool(std::string_view name)>& wanted) {
  namespace fs = std::filesystem;
  std::vector<std::pair<fs::file_time_type, std::string>> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code fileEc;
    if (name.empty() || name[0] == '.' || !wanted(name) || !it->is_regular_file(fileEc)) continue;
    auto written = it->last_write_time(fileEc);
    if (!fileEc) files.emplace_back(written, std::move(name));
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> names;
  for (auto& [written, name] : files) names.push_back(std::move(name));
  return names;
}

}  // namespace vl::server
