// The 16-bit one's-complement checksum of raw frames and device configuration blocks.
#pragma once

#include <cstdint>
#include <span>

namespace vl {

// Sums the bytes as 16-bit words taken low byte first (a last odd byte alone), folds the
// carries back and returns the complement. Computed over an IPv4 header and stored low
// byte first, it gives the standard header checksum in network byte order.
std::uint16_t Checksum16(std::span<const std::uint8_t> data);

}  // namespace vl
