// The console's log: lines of every log (common/Logger.h), "dd.mm.yyyy hh:mm:ss part - message",
// on standard error, or to a sink that tests and the window install. Safe from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vl::console {

// Gets each line without its line feed.
using LogSink = std::function<void(const std::string& line)>;

// Replaces the sink; an empty one restores standard error.
void SetLogSink(LogSink sink);

void Log(std::string_view part, std::string_view message);

}  // namespace vl::console
