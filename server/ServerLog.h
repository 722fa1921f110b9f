// VLHttp's log, VLHttp.log in the manager folder (the server's own folder is emptied by the
// recording service at every start). One UTF-8 line per entry: "dd.mm.yyyy hh:mm:ss part -
// message". A failed append is dropped: logging never stops the server.
#pragma once

#include <string>
#include <string_view>

namespace vl::server {

// Set once at start-up; until then entries go to stderr only.
void SetLogFile(std::string path);

// `part` and `message` are UTF-8 (convert CP1251 texts first).
void Log(std::string_view part, std::string_view message);

}  // namespace vl::server
