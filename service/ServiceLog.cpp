#include "service/ServiceLog.h"

#include <cstdio>
#include <ctime>

#include "common/Names.h"
#include "common/platform/FileModes.h"
#include "common/platform/WholeFile.h"

namespace vl {

std::string FormatLogTime(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[80];  // room for any int the compiler assumes the fields may hold
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string FormatLogLine(std::chrono::system_clock::time_point when, std::string_view who,
                          std::string_view message) {
  std::string line = FormatLogTime(when);
  line += ' ';
  line += who;
  line += " - ";
  line += message;
  line += '\n';
  return line;
}

std::string PrintableForLog(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c < 0x20 || c > 0x7E) c = '?';
  return out;
}

bool AppendServiceLog(const std::filesystem::path& managerFolder, std::string_view who,
                      std::string_view message, int attempts, Clock& clock) {
  const std::string line = FormatLogLine(clock.WallNow(), who, message);
  const std::filesystem::path file = managerFolder / names::kServiceLog;
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) clock.SleepFor(std::chrono::milliseconds(10));
    std::error_code ec = AppendToFile(file, line, kLogFileMode);
    if (ec == std::errc::no_space_on_device) return false;
    if (!ec) return true;
  }
  return false;
}

}  // namespace vl
