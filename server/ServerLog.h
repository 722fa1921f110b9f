// VLHttp's log, VLHttp.log in the manager folder (the server's own folder is emptied by the
// recording service at every start), in the line of every log (common/Logger.h):
// "dd.mm.yyyy hh:mm:ss part - message". A line the file does not take goes to stderr: logging
// never stops the server.
#pragma once

#include <string>
#include <string_view>

#include "common/Logger.h"

namespace vl::server {

// The program's log; until a file is set entries go to stderr only. Tests may set an output.
Logger& ServerLog();

// Set once at start-up.
void SetLogFile(std::string path);

// `part` and `message` are UTF-8 (convert CP1251 texts first).
void Log(std::string_view part, std::string_view message);

}  // namespace vl::server
