#include "server/ServerLog.h"

#include <chrono>
#include <cstdio>

#include "common/LogTime.h"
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

}  // namespace

void SetLogFile(std::string path) {
  LogFile& file = Target();
  MutexLock lock(file.mutex);
  file.path = std::move(path);
}

void Log(std::string_view part, std::string_view message) {
  std::string line = LogTimeText(std::chrono::system_clock::now()) + " " + std::string(part) + " - " + std::string(message) + "\n";
  LogFile& file = Target();
  MutexLock lock(file.mutex);
  if (!file.path.empty() && !AppendToFile(file.path, line, kLogFileMode)) return;
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vl::server
