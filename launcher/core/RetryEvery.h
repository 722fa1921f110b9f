// Tries something up to `attempts` times, `interval` apart on the given clock: the tray icon's
// 600 attempts 500 ms apart and the 20 polls of a stopping service 1000 ms apart.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

#include "common/platform/Clock.h"

namespace vl::launcher {

// True as soon as `attempt` succeeds; false after the last failure or when stop is requested.
inline bool RetryEvery(Clock& clock, int attempts, std::chrono::milliseconds interval,
                       const std::function<bool()>& attempt, std::stop_token stop = {}) {
  for (int i = 0; i < attempts; ++i) {
    if (stop.stop_requested()) return false;
    if (attempt()) return true;
    if (i + 1 < attempts && !clock.SleepFor(interval, stop)) return false;
  }
  return false;
}

}  // namespace vl::launcher
