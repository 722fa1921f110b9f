// G.729 (Annex A) decoding by bcg729. An IP recording (format tag 131, 2 channels) holds the
// two directions interleaved byte by byte, each a run of 10-byte frames of 80 samples.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/audio/AudioCodec.h"

namespace vl::audio {

inline constexpr size_t kG729FrameBytes = 10;
inline constexpr size_t kG729FrameSamples = 80;

// Splits byte-interleaved channels: byte i goes to channel i mod `channels`.
std::vector<std::vector<uint8_t>> Deinterleave(std::span<const uint8_t> bytes, int channels);

std::unique_ptr<Decoder> MakeG729Decoder(const WaveFormat& format);

}  // namespace vl::audio
