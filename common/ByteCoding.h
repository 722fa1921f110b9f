// Fixed-width integer fields of the binary layouts (settings file, WAV headers, device and
// configuration blocks): one family for every layout, after LevelDB's coding.h and tcpdump's
// GET_ macros.
//   Put*     appends a field to a std::string or a std::vector<std::uint8_t>;
//   Encode*  writes a field in place, Decode* reads one in place: for layouts whose size the
//            caller has already checked;
//   ByteReader walks bytes that came from outside: every read checks what remains first and
//            fails instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vl {

namespace coding_detail {

template <class Buffer>
concept ByteBuffer = std::is_same_v<Buffer, std::string> ||
                     std::is_same_v<Buffer, std::vector<std::uint8_t>>;

inline std::uint8_t At(const void* src, std::size_t i) {
  return static_cast<const std::uint8_t*>(src)[i];
}

}  // namespace coding_detail

inline void EncodeLe16(void* dst, std::uint16_t v) {
  auto* p = static_cast<std::uint8_t*>(dst);
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void EncodeLe32(void* dst, std::uint32_t v) {
  auto* p = static_cast<std::uint8_t*>(dst);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void EncodeBe16(void* dst, std::uint16_t v) {
  auto* p = static_cast<std::uint8_t*>(dst);
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

inline std::uint16_t DecodeLe16(const void* src) {
  using coding_detail::At;
  return static_cast<std::uint16_t>(At(src, 0) | At(src, 1) << 8);
}

inline std::uint32_t DecodeLe32(const void* src) {
  using coding_detail::At;
  return static_cast<std::uint32_t>(At(src, 0)) | static_cast<std::uint32_t>(At(src, 1)) << 8 |
         static_cast<std::uint32_t>(At(src, 2)) << 16 | static_cast<std::uint32_t>(At(src, 3)) << 24;
}

inline std::uint16_t DecodeBe16(const void* src) {
  using coding_detail::At;
  return static_cast<std::uint16_t>(At(src, 0) << 8 | At(src, 1));
}

template <coding_detail::ByteBuffer Buffer>
void PutLe16(Buffer& out, std::uint16_t v) {
  const std::size_t at = out.size();
  out.resize(at + 2);
  EncodeLe16(out.data() + at, v);
}

template <coding_detail::ByteBuffer Buffer>
void PutLe32(Buffer& out, std::uint32_t v) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  EncodeLe32(out.data() + at, v);
}

template <coding_detail::ByteBuffer Buffer>
void PutBe16(Buffer& out, std::uint16_t v) {
  const std::size_t at = out.size();
  out.resize(at + 2);
  EncodeBe16(out.data() + at, v);
}

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  explicit ByteReader(std::span<const std::uint8_t> bytes)
      : bytes_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

  std::size_t Offset() const { return offset_; }
  std::size_t Remaining() const { return bytes_.size() - offset_; }
  bool AtEnd() const { return offset_ == bytes_.size(); }

  bool U8(std::uint8_t& out) {
    if (Remaining() < 1) return false;
    out = static_cast<std::uint8_t>(bytes_[offset_++]);
    return true;
  }

  bool Le16(std::uint16_t& out) { return Fixed(2, out, DecodeLe16); }
  bool Le32(std::uint32_t& out) { return Fixed(4, out, DecodeLe32); }
  bool Be16(std::uint16_t& out) { return Fixed(2, out, DecodeBe16); }

  // Signed fields are the same bytes in two's complement.
  bool Le16(std::int16_t& out) {
    std::uint16_t v = 0;
    if (!Le16(v)) return false;
    out = static_cast<std::int16_t>(v);
    return true;
  }
  bool Le32(std::int32_t& out) {
    std::uint32_t v = 0;
    if (!Le32(v)) return false;
    out = static_cast<std::int32_t>(v);
    return true;
  }

  bool Bytes(std::size_t n, std::string_view& out) {
    if (Remaining() < n) return false;
    out = bytes_.substr(offset_, n);
    offset_ += n;
    return true;
  }

  bool Bytes(std::size_t n, std::span<const std::uint8_t>& out) {
    std::string_view view;
    if (!Bytes(n, view)) return false;
    out = {reinterpret_cast<const std::uint8_t*>(view.data()), view.size()};
    return true;
  }

  bool Skip(std::size_t n) {
    std::string_view ignored;
    return Bytes(n, ignored);
  }

  // Reads the next bytes when they are exactly `expected` (a chunk id, a tag); otherwise
  // reads nothing.
  bool Expect(std::string_view expected) {
    if (bytes_.substr(offset_, expected.size()) != expected) return false;
    offset_ += expected.size();
    return true;
  }

 private:
  template <class T, class Decode>
  bool Fixed(std::size_t n, T& out, Decode decode) {
    if (Remaining() < n) return false;
    out = decode(bytes_.data() + offset_);
    offset_ += n;
    return true;
  }

  std::string_view bytes_;
  std::size_t offset_ = 0;
};

}  // namespace vl
