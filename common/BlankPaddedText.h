// Fixed-width text fields of the exchange records: blank-padded (or cut) when written, their
// blanks at both ends dropped when read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vl {

inline void PutPadded(std::span<std::uint8_t> out, std::string_view text) {
  text = text.substr(0, out.size());
  std::fill(std::copy(text.begin(), text.end(), out.begin()), out.end(), ' ');
}

inline std::string TrimBlanks(std::string_view s) {
  const auto begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(s.substr(begin, s.find_last_not_of(' ') - begin + 1));
}

inline std::string TrimBlanks(std::span<const std::uint8_t> b) {
  return TrimBlanks(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

}  // namespace vl
