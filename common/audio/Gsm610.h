// GSM 06.10 full rate in the WAV layout (format tag 0x31, "WAV49"): two 160-sample frames
// packed into one 65-byte block, mono, by libgsm.
#pragma once

#include <memory>

#include "common/audio/AudioCodec.h"

namespace vl::audio {

inline constexpr size_t kGsmBlockBytes = 65;
inline constexpr size_t kGsmFramesPerBlock = 320;

std::unique_ptr<Encoder> MakeGsm610Encoder(const WaveFormat& format);
std::unique_ptr<Decoder> MakeGsm610Decoder(const WaveFormat& format);

}  // namespace vl::audio
