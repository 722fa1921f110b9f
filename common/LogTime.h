// The date and time that open every log line of the programs.
#pragma once

#include <chrono>
#include <string>

namespace vl {

// "dd.mm.yyyy hh:mm:ss" of a wall time, local.
std::string LogTimeText(std::chrono::system_clock::time_point when);

}  // namespace vl
