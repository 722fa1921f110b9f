#include "server/ServerLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vl::server {
namespace {

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}
std::string& LogPath() {  // guarded by LogMutex()
  static std::string path;
  return path;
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
  std::lock_guard lock(LogMutex());
  LogPath() = std::move(path);
}

void Log(std::string_view part, std::string_view message) {
  std::string line = Stamp() + " " + std::string(part) + " - " + std::string(message) + "\n";
  std::lock_guard lock(LogMutex());
  if (!LogPath().empty()) {
    if (std::FILE* f = std::fopen(LogPath().c_str(), "ae")) {
      std::fwrite(line.data(), 1, line.size(), f);
      std::fclose(f);
      return;
    }
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vl::server
