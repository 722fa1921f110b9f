// G.711 A-law to 16-bit linear PCM, for the live audio of every family but QT.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl::console {

std::int16_t ALawToLinear(std::uint8_t code);

// Each A-law byte becomes one little-endian 16-bit sample (channels stay interleaved).
std::string DecodeALaw(std::string_view alaw);

}  // namespace vl::console
