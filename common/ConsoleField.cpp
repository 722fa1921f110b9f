#include "common/ConsoleField.h"

#include <algorithm>
#include <limits>

namespace vl {
namespace {

std::string FormatSeconds(std::int64_t seconds, char separator) {
  if (seconds < 0) seconds = 0;
  auto two = [](std::int64_t v) {
    std::string s = std::to_string(v);
    return v < 10 ? "0" + s : s;
  };
  return two(seconds / 3600) + separator + two(seconds % 3600 / 60) + separator +
         two(seconds % 60);
}

}  // namespace

std::string PackField(std::string_view text, std::size_t width) {
  std::string block(width, '\0');
  block.replace(0, std::min(text.size(), width), text.substr(0, width));
  return block;
}

std::string UnpackField(std::string_view block) {
  std::string_view text = block.substr(0, block.find('\0'));
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string ReadField(FieldConnection& connection, std::size_t width) {
  std::string block(width, '\0');
  if (width > 0) connection.ReadExact(block.data(), width);
  return UnpackField(block);
}

void WriteField(FieldConnection& connection, std::string_view text, std::size_t width) {
  std::string block = PackField(text, width);
  if (width > 0) connection.WriteAll(block.data(), block.size());
}

std::optional<std::int64_t> ParseFieldNumber(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number so that the most negative value fits too.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

std::string FormatSecondsColon(std::int64_t seconds) { return FormatSeconds(seconds, ':'); }
std::string FormatSecondsBlank(std::int64_t seconds) { return FormatSeconds(seconds, ' '); }

}  // namespace vl
