// VLManager.log in the program's own folder, in the line of every log (common/Logger.h), appended
// by every thread; a text whose file stays busy through 20 attempts is lost.
#pragma once

#include <string>
#include <string_view>

#include "common/Logger.h"

namespace vl {

// The program's log: VLManager.log beside the executable unless a test sets another file or
// an output.
Logger& ManagerLog();
void SetManagerLogPath(std::string path);

// Appends text exactly as given (each caller passes a whole line).
void AppendManagerLog(std::string_view text);

// One line: the current date and time, a blank, the message (UTF-8) and a line feed.
void LogManager(std::string_view message);

}  // namespace vl
