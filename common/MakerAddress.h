// How the maker's network recorders name themselves on Ethernet: a three-byte hardware-address
// prefix, a family byte and the device number (high byte, low byte). The capture, the Q7Y
// access and the tests' frame builder all read them from here.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vl {

// A locally administered prefix: it clashes with no vendor's assigned block.
inline constexpr std::array<std::uint8_t, 3> kMakerHardwarePrefix{0x02, 0x4B, 0x56};
inline constexpr std::uint8_t kQmsFamilyByte = 0x51;
inline constexpr std::uint8_t kQ7yFamilyByte = 0x37;
static_assert(kQmsFamilyByte != kQ7yFamilyByte);

// The hardware address of a device of a family: prefix, family byte, number high, number low.
constexpr std::array<std::uint8_t, 6> MakerHardwareAddress(std::uint8_t family, int number) {
  return {kMakerHardwarePrefix[0], kMakerHardwarePrefix[1], kMakerHardwarePrefix[2], family,
          static_cast<std::uint8_t>((number >> 8) & 0xFF), static_cast<std::uint8_t>(number & 0xFF)};
}

// True when the six bytes are the prefix followed by the family byte.
inline bool IsMakerAddressOf(std::span<const std::uint8_t> address, std::uint8_t family) {
  return address.size() >= 4 && address[0] == kMakerHardwarePrefix[0] && address[1] == kMakerHardwarePrefix[1] &&
         address[2] == kMakerHardwarePrefix[2] && address[3] == family;
}

}  // namespace vl
