// Reads little-endian fields from bytes that came from outside; every read checks what
// remains first and fails instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

// The writing side: appends the field's bytes, low byte first.
inline void AppendLe16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

inline void AppendLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

class LittleEndianReader {
 public:
  explicit LittleEndianReader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t Offset() const { return offset_; }
  std::size_t Remaining() const { return bytes_.size() - offset_; }
  bool AtEnd() const { return offset_ == bytes_.size(); }

  bool Byte(std::uint8_t& out) {
    if (Remaining() < 1) return false;
    out = static_cast<std::uint8_t>(bytes_[offset_++]);
    return true;
  }

  bool Int32(std::int32_t& out) {
    if (Remaining() < 4) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[offset_ + i])) << (8 * i);
    offset_ += 4;
    out = static_cast<std::int32_t>(v);
    return true;
  }

  bool Bytes(std::size_t n, std::string_view& out) {
    if (Remaining() < n) return false;
    out = bytes_.substr(offset_, n);
    offset_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

}  // namespace vl
