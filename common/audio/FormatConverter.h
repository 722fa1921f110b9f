// A stream from one format to another through 16-bit samples: decode, match the channels
// (mono doubled, stereo mixed down), encode. Both formats must share their sample rate.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/audio/AudioCodec.h"
#include "common/WaveFormat.h"

namespace vl::audio {

class FormatConverter {
 public:
  // nullptr when either side is not ours or the rates differ.
  static std::unique_ptr<FormatConverter> Open(const WaveFormat& from, const WaveFormat& to);

  // Appends the bytes that `in` completes; input may be cut anywhere, leftovers carry over.
  void Convert(std::span<const uint8_t> in, std::vector<uint8_t>& out);
  // Ends the stream: the last partial block is padded with silence and the encoder emptied.
  void Finish(std::vector<uint8_t>& out);

 private:
  FormatConverter(std::unique_ptr<Decoder> decoder, std::unique_ptr<Encoder> encoder,
                  int fromChannels, int toChannels)
      : decoder_(std::move(decoder)),
        encoder_(std::move(encoder)),
        fromChannels_(fromChannels),
        toChannels_(toChannels) {}
  void Pass(std::vector<uint8_t>& out);

  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<Encoder> encoder_;
  int fromChannels_;
  int toChannels_;
  std::vector<int16_t> decoded_;
  std::vector<int16_t> mapped_;
};

// Matches the channel count of interleaved frames: mono to stereo doubles each sample,
// stereo to mono takes the mean of the two.
void MapChannels(std::span<const int16_t> in, int fromChannels, int toChannels,
                 std::vector<int16_t>& out);

}  // namespace vl::audio
