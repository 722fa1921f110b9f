// Microsoft ADPCM (format tag 2): 4 bits a sample with one of seven predictors per block and
// channel; the block header holds predictor, step and the first two samples of each channel.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/audio/AudioCodec.h"

namespace vl::audio {

struct MsAdpcmCoefficient {
  int16_t first;
  int16_t second;
};

// The seven predictor pairs that every Windows codec writes into its format.
inline constexpr std::array<MsAdpcmCoefficient, 7> kMsAdpcmCoefficients = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};

// Frames in a block of `blockAlign` bytes; 0 when that size cannot hold a block.
size_t MsAdpcmFramesPerBlock(size_t blockAlign, int channels);

// The codec bytes of the format: samples per block, the number of pairs, the pairs.
std::vector<uint8_t> MsAdpcmExtra(uint16_t framesPerBlock);

std::unique_ptr<Encoder> MakeMsAdpcmEncoder(const WaveFormat& format);
std::unique_ptr<Decoder> MakeMsAdpcmDecoder(const WaveFormat& format);

}  // namespace vl::audio
