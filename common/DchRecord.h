// The call-data file of digital lines ("dch" + serial + counter 0..99), written by the QB
// and QBX signalling decoder and read by VLManager: 101 bytes, the code byte, then two
// texts padded with blanks to 50 (and cut there).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vl {

inline constexpr std::size_t kDchRecordSize = 101;
inline constexpr std::size_t kDchTextWidth = 50;

struct DchRecord {
  std::uint8_t code = 0;   // 1..31
  std::string firstText;   // digits collected after 'p'
  std::string secondText;  // digits collected after 'l'
  bool operator==(const DchRecord&) const = default;
};

std::array<std::uint8_t, kDchRecordSize> EncodeDchRecord(const DchRecord& record);

// Exactly 101 bytes with a code of 1..31; the texts come back without their blanks.
std::optional<DchRecord> ParseDchRecord(std::span<const std::uint8_t> bytes);

struct DchFileName {
  std::string serial;
  int counter = 0;
  bool operator==(const DchFileName&) const = default;
};
std::optional<std::string> BuildDchFileName(const DchFileName& name);
std::optional<DchFileName> ParseDchFileName(std::string_view fileName);

}  // namespace vl
