// Reads a captured frame by fixed byte offsets, as the capture and the USB frames of network
// recorders lay them out. Every read names its offset and checks it against the captured bytes
// first (tcpdump's GET_ macros after ND_TCHECK); a frame too short for a field fails the read,
// never reads past its end. ByteReader (ByteCoding.h) is the sequential cousin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/ByteCoding.h"

namespace vl {

class FrameReader {
 public:
  explicit FrameReader(std::span<const std::uint8_t> frame) : frame_(frame) {}

  std::size_t Size() const { return frame_.size(); }
  // True when bytes [offset, offset + n) were captured.
  bool Has(std::size_t offset, std::size_t n) const {
    return offset <= frame_.size() && n <= frame_.size() - offset;
  }

  std::optional<std::uint8_t> U8(std::size_t offset) const {
    if (!Has(offset, 1)) return std::nullopt;
    return frame_[offset];
  }
  std::optional<std::uint16_t> Be16(std::size_t offset) const {
    if (!Has(offset, 2)) return std::nullopt;
    return DecodeBe16(frame_.data() + offset);
  }
  // n bytes at offset, or nullopt when they were not all captured.
  std::optional<std::span<const std::uint8_t>> Bytes(std::size_t offset, std::size_t n) const {
    if (!Has(offset, n)) return std::nullopt;
    return frame_.subspan(offset, n);
  }
  // Everything from offset to the end of the capture; empty past it.
  std::span<const std::uint8_t> From(std::size_t offset) const {
    return offset < frame_.size() ? frame_.subspan(offset) : std::span<const std::uint8_t>{};
  }
  // True when the bytes at offset are exactly `text`; false when they differ or are missing.
  bool Equals(std::size_t offset, std::string_view text) const {
    if (!Has(offset, text.size())) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (frame_[offset + i] != static_cast<std::uint8_t>(text[i])) return false;
    return true;
  }
  bool Equals(std::size_t offset, std::span<const std::uint8_t> bytes) const {
    if (!Has(offset, bytes.size())) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (frame_[offset + i] != bytes[i]) return false;
    return true;
  }

 private:
  std::span<const std::uint8_t> frame_;
};

}  // namespace vl
