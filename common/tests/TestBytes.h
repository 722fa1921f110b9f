// Byte helpers for the format tests: golden files are written as text with escapes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl::test {

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

template <typename Container>
std::string Text(const Container& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace vl::test
