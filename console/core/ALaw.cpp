#include "console/core/ALaw.h"

namespace vl::console {

std::int16_t ALawToLinear(std::uint8_t code) {
  code ^= 0x55;  // even bits are inverted on the wire
  int magnitude = (code & 0x0F) << 4;
  int segment = (code & 0x70) >> 4;
  if (segment == 0) {
    magnitude += 8;
  } else {
    magnitude += 0x108;
    magnitude <<= segment - 1;
  }
  return static_cast<std::int16_t>((code & 0x80) ? magnitude : -magnitude);
}

std::string DecodeALaw(std::string_view alaw) {
  std::string pcm(alaw.size() * 2, '\0');
  for (std::size_t i = 0; i < alaw.size(); ++i) {
    auto sample = static_cast<std::uint16_t>(ALawToLinear(static_cast<std::uint8_t>(alaw[i])));
    pcm[2 * i] = static_cast<char>(sample & 0xFF);
    pcm[2 * i + 1] = static_cast<char>(sample >> 8);
  }
  return pcm;
}

}  // namespace vl::console
