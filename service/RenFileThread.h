// The rename that finishes a recording: mark '3' becomes '0'. VLManager and VLHttp see the rename
// as the sign that the writer is done, so it never replaces a file and never retries for ever.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"
#include "common/platform/TThread.h"

namespace vl {

using LogSink = std::function<void(std::string_view who, std::string_view message)>;

enum class RenameOutcome { Renamed, NotARecording, SourceGone, TargetExists, GaveUp };

// Renames a recording in progress to its finished name (mark '0'). One attempt after another
// 10 ms apart, at most `attempts`: gives up at once when the name is not a recording's, when
// the source has vanished or the target exists (the last two logged), and after the last
// attempt (logged).
RenameOutcome FinishRename(const std::filesystem::path& folder, const std::string& fileName, const LogSink& log,
                           Clock& clock, int attempts = 500);

class RenFileThread : public TThread {
 public:
  RenFileThread(std::filesystem::path folder, std::string fileName, LogSink log, Clock& clock)
      : folder_(std::move(folder)), fileName_(std::move(fileName)), log_(std::move(log)), clock_(clock) {}
  ~RenFileThread() override { TerminateAndWait(); }
  RenameOutcome Outcome() const { return outcome_; }

 protected:
  void Execute() override { outcome_ = FinishRename(folder_, fileName_, log_, clock_); }

 private:
  std::filesystem::path folder_;
  std::string fileName_;
  LogSink log_;
  Clock& clock_;
  RenameOutcome outcome_ = RenameOutcome::GaveUp;
};

// Starts the rename workers and lets the stop sequence wait for every one still running.
class RenameWorkers {
 public:
  RenameWorkers(LogSink log, Clock& clock) : log_(std::move(log)), clock_(clock) {}
  ~RenameWorkers() { WaitAll(); }
  void Start(const std::filesystem::path& recording);
  void WaitAll();

 private:
  LogSink log_;
  Clock& clock_;
  Mutex mutex_;
  std::vector<std::unique_ptr<RenFileThread>> threads_ GUARDED_BY(mutex_);
};

}  // namespace vl
