#include "console/core/ConsoleLog.h"

#include "common/Logger.h"

namespace vl::console {
namespace {

Logger& ConsoleLogger() {
  static Logger log({}, {.standardErrorFallback = true});
  return log;
}

}  // namespace

void SetLogSink(LogSink sink) {
  if (!sink) {
    ConsoleLogger().SetOutput({});
    return;
  }
  ConsoleLogger().SetOutput([sink = std::move(sink)](std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    sink(std::string(text));
  });
}

void Log(std::string_view part, std::string_view message) { ConsoleLogger().Write(part, message); }

}  // namespace vl::console
