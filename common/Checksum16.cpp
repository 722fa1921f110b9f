#include "common/Checksum16.h"

namespace vl {

std::uint16_t Checksum16(std::span<const std::uint8_t> data) {
  // 64 bits: no input length can overflow the sum before folding.
  std::uint64_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < data.size(); i += 2) sum += data[i] | (data[i + 1] << 8);
  if (i < data.size()) sum += data[i];
  while (sum > 0xFFFF) sum = (sum >> 16) + (sum & 0xFFFF);
  return static_cast<std::uint16_t>(sum ^ 0xFFFF);
}

}  // namespace vl
