#include "common/audio/DecodeToPcm16.h"

#include "common/audio/AudioCodec.h"
#include "common/WavHeader.h"

namespace vl::audio {

std::optional<Pcm16Audio> DecodeAudio(const WaveFormat& format, std::span<const uint8_t> data) {
  std::unique_ptr<Decoder> decoder = MakeDecoder(format);
  if (!decoder) return std::nullopt;
  Pcm16Audio audio;
  audio.channels = format.channels;
  audio.rate = format.samplesPerSec;
  decoder->Decode(data, audio.samples);
  decoder->Flush(audio.samples);
  return audio;
}

std::optional<Pcm16Audio> DecodeToPcm16(std::span<const uint8_t> file) {
  const FormatResult<WaveLayout> layout = ParseWaveLayout(file);
  if (!layout) return std::nullopt;
  return DecodeAudio(layout->format, file.subspan(layout->dataOffset, layout->dataSize));
}

}  // namespace vl::audio
