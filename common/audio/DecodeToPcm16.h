// Any WAV file of a format we store or record, as 16-bit samples: for playback and for
// conversions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/WaveFormat.h"

namespace vl::audio {

struct Pcm16Audio {
  std::vector<int16_t> samples;  // interleaved frames
  int channels = 0;
  uint32_t rate = 0;

  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Decodes the data chunk (clamped to the bytes in the file; a stored recording's tail behind
// it is not audio). nullopt when the file is no RIFF/WAVE or its format is not one we decode.
std::optional<Pcm16Audio> DecodeToPcm16(std::span<const uint8_t> file);

// Decodes audio bytes of a known format.
std::optional<Pcm16Audio> DecodeAudio(const WaveFormat& format, std::span<const uint8_t> data);

}  // namespace vl::audio
