// The programs' log line: "dd.mm.yyyy hh:mm:ss part - message", local time, without the line feed.
#pragma once

#include <string>
#include <string_view>

namespace vl {

std::string LogLine(std::string_view part, std::string_view message);

}  // namespace vl
