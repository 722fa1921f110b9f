#include "common/audio/G729.h"

extern "C" {
#include <bcg729/decoder.h>
}

namespace vl::audio {

namespace {

class ChannelDecoder {
 public:
  ChannelDecoder() : context_(initBcg729DecoderChannel()) {}
  ~ChannelDecoder() {
    if (context_) closeBcg729DecoderChannel(context_);
  }
  ChannelDecoder(const ChannelDecoder&) = delete;
  ChannelDecoder& operator=(const ChannelDecoder&) = delete;
  bool Ok() const { return context_ != nullptr; }

  void DecodeFrame(const uint8_t* frame, int16_t* samples) {
    bcg729Decoder(context_, frame, kG729FrameBytes, 0, 0, 0, samples);
  }

 private:
  bcg729DecoderChannelContextStruct* context_;
};

// Splits the bytes first and decodes each direction on its own; frames of both directions
// are emitted together, so the output stays in step.
class G729Decoder final : public Decoder {
 public:
  explicit G729Decoder(int channels) : channels_(channels), decoders_(channels), pending_(channels) {}
  bool Ok() const {
    for (const auto& d : decoders_)
      if (!d.Ok()) return false;
    return true;
  }

  void Decode(std::span<const uint8_t> bytes, std::vector<int16_t>& out) override {
    for (uint8_t b : bytes) {
      pending_[next_].push_back(b);
      next_ = (next_ + 1) % channels_;
    }
    size_t frames = SIZE_MAX;
    for (const auto& p : pending_) frames = std::min(frames, p.size() / kG729FrameBytes);
    int16_t pcm[kG729FrameSamples];
    for (size_t f = 0; f < frames; ++f) {
      const size_t o = out.size();
      out.resize(o + kG729FrameSamples * channels_);
      for (int c = 0; c < channels_; ++c) {
        decoders_[c].DecodeFrame(pending_[c].data() + f * kG729FrameBytes, pcm);
        for (size_t i = 0; i < kG729FrameSamples; ++i) out[o + i * channels_ + c] = pcm[i];
      }
    }
    for (auto& p : pending_) p.erase(p.begin(), p.begin() + frames * kG729FrameBytes);
  }

  void Flush(std::vector<int16_t>&) override {
    for (auto& p : pending_) p.clear();
  }

 private:
  int channels_;
  std::vector<ChannelDecoder> decoders_;
  std::vector<std::vector<uint8_t>> pending_;
  int next_ = 0;
};

}  // namespace

std::vector<std::vector<uint8_t>> Deinterleave(std::span<const uint8_t> bytes, int channels) {
  std::vector<std::vector<uint8_t>> out(channels);
  for (auto& c : out) c.reserve(bytes.size() / channels + 1);
  for (size_t i = 0; i < bytes.size(); ++i) out[i % channels].push_back(bytes[i]);
  return out;
}

std::unique_ptr<Decoder> MakeG729Decoder(const WaveFormat& f) {
  auto decoder = std::make_unique<G729Decoder>(f.channels);
  return decoder->Ok() ? std::move(decoder) : nullptr;
}

}  // namespace vl::audio
