// The text shape every scenario of the emulator shares: one event a line, "<ms> <line> <action>
// [arguments]", blank lines and lines beginning with '#' skipped. The families parse the
// tokens; this walks the lines and reads the numbers.
#pragma once

#include <charconv>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::emu {

inline constexpr long long kMaxScenarioMs = 1000LL * 3600 * 24 * 366;  // a year of stream is plenty

// Hands the tokens of every event line to parse; stops at the first line it refuses, with
// "line N: " before its reason. True when every line was taken.
inline bool ForEachScenarioLine(std::string_view text,
                                const std::function<bool(const std::vector<std::string_view>&, std::string&)>& parse,
                                std::string& error) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == text.npos ? std::string_view() : text.substr(nl + 1);
    ++number;
    std::vector<std::string_view> tokens;
    for (std::size_t i = 0; i < line.size();) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      if (j > i) tokens.push_back(line.substr(i, j - i));
      i = j;
    }
    if (tokens.empty() || tokens[0].front() == '#') continue;
    std::string why;
    if (!parse(tokens, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

template <typename T>
bool ScenarioNumber(std::string_view text, T& value, int base = 10) {
  const char* end = text.data() + text.size();
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>)
    r = std::from_chars(text.data(), end, value);
  else
    r = std::from_chars(text.data(), end, value, base);
  return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

inline bool ScenarioMilliseconds(std::string_view text, std::chrono::milliseconds& value, bool positive) {
  long long ms = 0;
  if (!ScenarioNumber(text, ms) || ms < (positive ? 1 : 0) || ms > kMaxScenarioMs) return false;
  value = std::chrono::milliseconds(ms);
  return true;
}

}  // namespace vl::emu
