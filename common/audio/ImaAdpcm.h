// IMA ADPCM in its WAV layout (format tag 0x11): 4 bits a sample; each block starts with the
// first sample and the step index of every channel, then 8-sample groups of 4 bytes taken in
// turn from each channel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/audio/AudioCodec.h"

namespace vl::audio {

// Frames in a block of `blockAlign` bytes; 0 when that size cannot hold a block.
size_t ImaFramesPerBlock(size_t blockAlign, int channels);

struct ImaChannelState {
  int predictor = 0;
  int index = 0;
};

// Encodes one block: `frames` holds ImaFramesPerBlock frames, `block` is blockAlign bytes.
// `state` carries each channel's step index from block to block.
void EncodeImaBlock(std::span<const int16_t> frames, int channels,
                    std::span<ImaChannelState> state, std::span<uint8_t> block);
// Decodes one block into ImaFramesPerBlock frames.
void DecodeImaBlock(std::span<const uint8_t> block, int channels, std::span<int16_t> frames);

std::unique_ptr<Encoder> MakeImaAdpcmEncoder(const WaveFormat& format);
std::unique_ptr<Decoder> MakeImaAdpcmDecoder(const WaveFormat& format);

}  // namespace vl::audio
