// The service log VLService.log in the VLManager folder, in the line of every log (common/Logger.h):
//   "dd.mm.yyyy hh:mm:ss" blank who " - " message LF   (UTF-8)
// A line whose file stays busy through its attempts is dropped.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/Logger.h"
#include "common/platform/Clock.h"

namespace vl {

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
