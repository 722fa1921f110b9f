// The logs of the programs, one kind of line for all:
//   "dd.mm.yyyy hh:mm:ss" blank who " - " message LF   (UTF-8; local time)
// and, where nobody is named, "dd.mm.yyyy hh:mm:ss" blank message LF.
// Each line is its own open, single write and close of the program's file: threads and other
// programs append to the same file, nobody keeps it open, and a line is whole or missing. An open
// that fails is tried again 10 ms later, as often as the writer asks; then the line is dropped.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/platform/Clock.h"
#include "common/platform/File.h"
#include "common/platform/Mutex.h"

namespace vl {

// "dd.mm.yyyy hh:mm:ss" of a wall time, local.
std::string LogTimeText(std::chrono::system_clock::time_point when);

// The whole line as written.
std::string LogLine(std::chrono::system_clock::time_point when, std::string_view who, std::string_view message);

// Pause between two opens of a busy log.
inline constexpr std::chrono::milliseconds kLogRetryPause{10};

// Appends `text` exactly as given to `file` (created with `mode` less the umask): up to `attempts`
// opens, kLogRetryPause apart on `clock`. False when it was dropped.
bool AppendToLog(const std::filesystem::path& file, std::string_view text, int attempts, FileMode mode,
                 Clock& clock = SystemClock::Instance());

// One program's log: its file, or an output a test sets in its place.
class Logger {
 public:
  using Output = std::function<void(std::string_view text)>;

  struct Options {
    FileMode mode = 0640;               // of the file the first line creates
    bool standardErrorFallback = false;  // no file, or it does not open: the line goes to stderr
  };

  explicit Logger(std::filesystem::path file, Options options, Clock& clock = SystemClock::Instance());
  explicit Logger(std::filesystem::path file = {}) : Logger(std::move(file), Options{}) {}

  void SetFile(std::filesystem::path file);
  std::filesystem::path FilePath() const;
  // Every text goes to `output` in place of the file, whole lines with their line feed; an empty
  // output gives the file back.
  void SetOutput(Output output);

  // Appends text exactly as given; false when it was dropped.
  bool Append(std::string_view text, int attempts = 1);
  // The line of `who` and `message` at the clock's wall time.
  bool Write(std::string_view who, std::string_view message, int attempts = 1);

 private:
  const Options options_;
  Clock& clock_;
  mutable Mutex mutex_;
  std::filesystem::path file_ GUARDED_BY(mutex_);
  Output output_ GUARDED_BY(mutex_);  // called under mutex_, one text at a time
};

}  // namespace vl
