#include "console/core/ALaw.h"

#include <cstdint>

#include "common/audio/G711.h"

namespace vl::console {

std::string DecodeALaw(std::string_view alaw) {
  std::string pcm(alaw.size() * 2, '\0');
  for (std::size_t i = 0; i < alaw.size(); ++i) {
    auto sample = static_cast<std::uint16_t>(audio::AlawToLinear(static_cast<std::uint8_t>(alaw[i])));
    pcm[2 * i] = static_cast<char>(sample & 0xFF);
    pcm[2 * i + 1] = static_cast<char>(sample >> 8);
  }
  return pcm;
}

}  // namespace vl::console
