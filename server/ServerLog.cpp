#include "server/ServerLog.h"

#include "common/platform/FileModes.h"

namespace vl::server {

Logger& ServerLog() {
  static Logger log({}, {.mode = kLogFileMode, .standardErrorFallback = true});
  return log;
}

void SetLogFile(std::string path) { ServerLog().SetFile(std::move(path)); }

void Log(std::string_view part, std::string_view message) { ServerLog().Write(part, message); }

}  // namespace vl::server
