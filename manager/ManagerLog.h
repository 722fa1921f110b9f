// VLManager.log in the program's own folder, UTF-8, appended by every thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/LogTime.h"

namespace vl {

// Where the log goes: the executable's folder unless set (tests).
void SetManagerLogPath(std::string path);
std::string ManagerLogPath();

// Appends text exactly as given: up to 20 attempts 10 ms apart, then it is lost.
void AppendManagerLog(std::string_view text);

// One line: the current date and time, a blank, the message (UTF-8) and a line feed.
void LogManager(std::string_view message);

}  // namespace vl
