// The playback window's position text.
#pragma once

#include <string>

namespace vl::console {

// Seconds as "mm:ss", or "hh:mm:ss" from one hour on.
inline std::string FormatPlayTime(long long seconds) {
  if (seconds < 0) seconds = 0;
  auto two = [](long long v) { return std::string(v < 10 ? "0" : "").append(std::to_string(v)); };
  std::string h = two(seconds / 3600), m = two(seconds % 3600 / 60), s = two(seconds % 60);
  return h == "00" ? m + ":" + s : h + ":" + m + ":" + s;
}

}  // namespace vl::console
