#include "common/Logger.h"

#include <cstdio>

namespace vl {

std::string LogTimeText(std::chrono::system_clock::time_point when) {
  const LocalTime t = ToLocalTime(when);
  char text[80];  // room for any int the compiler assumes the fields may hold
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                t.second);
  return text;
}

std::string LogLine(std::chrono::system_clock::time_point when, std::string_view who, std::string_view message) {
  std::string line = LogTimeText(when);
  line += ' ';
  if (!who.empty()) {
    line += who;
    line += " - ";
  }
  line += message;
  line += '\n';
  return line;
}

bool AppendToLog(const std::filesystem::path& file, std::string_view text, int attempts, FileMode mode,
                 Clock& clock) {
  std::error_code ec;
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) clock.SleepFor(kLogRetryPause);
    vl::File log = File::Open(file, FileAccess::Append, ec, mode);
    if (!log) continue;
    // One write per text: O_APPEND keeps the lines of concurrent writers whole.
    return !log.Write(text);
  }
  return false;
}

Logger::Logger(std::filesystem::path file, Options options, Clock& clock)
    : options_(options), clock_(clock), file_(std::move(file)) {}

void Logger::SetFile(std::filesystem::path file) {
  MutexLock lock(mutex_);
  file_ = std::move(file);
}

std::filesystem::path Logger::FilePath() const {
  MutexLock lock(mutex_);
  return file_;
}

void Logger::SetOutput(Output output) {
  MutexLock lock(mutex_);
  output_ = std::move(output);
}

bool Logger::Append(std::string_view text, int attempts) {
  std::filesystem::path file;
  {
    MutexLock lock(mutex_);
    if (output_) {
      output_(text);
      return true;
    }
    file = file_;
  }
  if (!file.empty() && AppendToLog(file, text, attempts, options_.mode, clock_)) return true;
  if (!options_.standardErrorFallback) return false;
  std::fwrite(text.data(), 1, text.size(), stderr);
  return true;
}

bool Logger::Write(std::string_view who, std::string_view message, int attempts) {
  return Append(LogLine(clock_.WallNow(), who, message), attempts);
}

}  // namespace vl
