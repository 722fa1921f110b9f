#include "manager/ManagerLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "common/Names.h"
#include "common/platform/FileModes.h"
#include "common/platform/Mutex.h"
#include "common/platform/RootPath.h"
#include "common/platform/WholeFile.h"

namespace vl {
namespace {

Mutex pathMutex;
std::string logPath GUARDED_BY(pathMutex);

}  // namespace

void SetManagerLogPath(std::string path) {
  MutexLock lock(pathMutex);
  logPath = std::move(path);
}

std::string ManagerLogPath() {
  MutexLock lock(pathMutex);
  if (logPath.empty()) logPath = ExecutableFolder() + "/" + std::string(names::kManagerLog);
  return logPath;
}

void AppendManagerLog(std::string_view text) {
  std::string path = ManagerLogPath();
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::error_code ec = AppendToFile(path, text, kLogFileMode);
    if (!ec || ec == std::errc::no_space_on_device) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void LogManager(std::string_view message) {
  std::string line = LogTimeText(std::chrono::system_clock::now());
  line += ' ';
  line += message;
  line += '\n';
  AppendManagerLog(line);
}

}  // namespace vl
