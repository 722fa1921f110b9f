#include "server/ServerLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/platform/FileModes.h"
#include "common/platform/Mutex.h"
#include "common/platform/WholeFile.h"

namespace vl::server {
namespace {

struct LogFile {
  Mutex mutex;
  std::string path GUARDED_BY(mutex);
};

LogFile& Target() {
  static LogFile file;
  return file;
}

std::string Stamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &tm);
  return text;
}

}  // namespace

void SetLogFile(std::string path) {
  LogFile& file = Target();
  MutexLock lock(file.mutex);
  file.path = std::move(path);
}

void Log(std::string_view part, std::string_view message) {
  std::string line = Stamp() + " " + std::string(part) + " - " + std::string(message) + "\n";
  LogFile& file = Target();
  MutexLock lock(file.mutex);
  if (!file.path.empty() && !AppendToFile(file.path, line, kLogFileMode)) return;
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vl::server
