// The A-law live audio of every family but QT as 16-bit linear PCM.
#pragma once

#include <string>
#include <string_view>

namespace vl::console {

// Each A-law byte becomes one little-endian 16-bit sample (channels stay interleaved).
std::string DecodeALaw(std::string_view alaw);

}  // namespace vl::console
