#include "common/audio/FormatConverter.h"

namespace vl::audio {

std::unique_ptr<FormatConverter> FormatConverter::Open(const WaveFormat& from,
                                                       const WaveFormat& to) {
  if (from.samplesPerSec != to.samplesPerSec) return nullptr;
  auto decoder = MakeDecoder(from);
  auto encoder = MakeEncoder(to);
  if (!decoder || !encoder) return nullptr;
  return std::unique_ptr<FormatConverter>(
      new FormatConverter(std::move(decoder), std::move(encoder), from.channels, to.channels));
}

void FormatConverter::Convert(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  decoder_->Decode(in, decoded_);
  Pass(out);
}

void FormatConverter::Finish(std::vector<uint8_t>& out) {
  decoder_->Flush(decoded_);
  Pass(out);
  encoder_->Flush(out);
}

void FormatConverter::Pass(std::vector<uint8_t>& out) {
  if (decoded_.empty()) return;
  if (fromChannels_ == toChannels_) {
    encoder_->Encode(decoded_, out);
  } else {
    mapped_.clear();
    MapChannels(decoded_, fromChannels_, toChannels_, mapped_);
    encoder_->Encode(mapped_, out);
  }
  decoded_.clear();
}

void MapChannels(std::span<const int16_t> in, int fromChannels, int toChannels,
                 std::vector<int16_t>& out) {
  if (fromChannels == toChannels) {
    out.insert(out.end(), in.begin(), in.end());
  } else if (fromChannels == 1 && toChannels == 2) {
    out.reserve(out.size() + 2 * in.size());
    for (int16_t s : in) {
      out.push_back(s);
      out.push_back(s);
    }
  } else if (fromChannels == 2 && toChannels == 1) {
    out.reserve(out.size() + in.size() / 2);
    for (size_t i = 0; i + 1 < in.size(); i += 2)
      out.push_back(static_cast<int16_t>((in[i] + in[i + 1]) >> 1));
  }
}

}  // namespace vl::audio
