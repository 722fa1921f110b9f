#include "console/core/ConsoleLog.h"

#include <cstdio>
#include <mutex>

#include "common/LogLine.h"

namespace vl::console {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

LogSink& Sink() {
  static LogSink sink;  // guarded by SinkMutex()
  return sink;
}

}  // namespace

void SetLogSink(LogSink sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

void Log(std::string_view part, std::string_view message) {
  std::string line = LogLine(part, message);
  std::lock_guard lock(SinkMutex());
  if (Sink()) {
    Sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace vl::console
