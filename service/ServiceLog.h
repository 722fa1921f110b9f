// The service log VLService.log in the VLManager folder. Every line is its own open, append and
// close, so threads and a rotating reader never hold it; a line whose file stays busy is dropped.
//   "dd.mm.yyyy hh:mm:ss" blank who " - " message LF   (UTF-8)
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/platform/Clock.h"

namespace vl {

// "dd.mm.yyyy hh:mm:ss" in local time.
std::string FormatLogTime(std::chrono::system_clock::time_point when);

// The whole line as written.
std::string FormatLogLine(std::chrono::system_clock::time_point when, std::string_view who,
                          std::string_view message);

// Text from outside (serials from the bus, file names) as a log shows it: anything but printable
// ASCII becomes '?'.
std::string PrintableForLog(std::string_view text);

// Up to `attempts` opens 10 ms apart; false when the line was dropped.
bool AppendServiceLog(const std::filesystem::path& managerFolder, std::string_view who,
                      std::string_view message, int attempts = 100, Clock& clock = SystemClock::Instance());

// A single open attempt (the capture threads' writer).
inline bool AppendServiceLogOnce(const std::filesystem::path& managerFolder, std::string_view who,
                                 std::string_view message, Clock& clock = SystemClock::Instance()) {
  return AppendServiceLog(managerFolder, who, message, 1, clock);
}

}  // namespace vl
