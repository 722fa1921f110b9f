// Linear PCM: 8-bit unsigned and 16-bit signed little-endian samples.
#pragma once

#include <memory>

#include "common/audio/AudioCodec.h"

namespace vl::audio {

std::unique_ptr<Encoder> MakePcmEncoder(const WaveFormat& format);
std::unique_ptr<Decoder> MakePcmDecoder(const WaveFormat& format);

}  // namespace vl::audio
