// G.711 A-law and mu-law (ITU-T G.711), 16-bit linear samples in and out.
#pragma once

#include <cstdint>
#include <memory>

#include "common/audio/AudioCodec.h"

namespace vl::audio {

uint8_t LinearToAlaw(int16_t sample);
int16_t AlawToLinear(uint8_t code);
uint8_t LinearToMulaw(int16_t sample);
int16_t MulawToLinear(uint8_t code);

std::unique_ptr<Encoder> MakeG711Encoder(const WaveFormat& format);
std::unique_ptr<Decoder> MakeG711Decoder(const WaveFormat& format);

}  // namespace vl::audio
