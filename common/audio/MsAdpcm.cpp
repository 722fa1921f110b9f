#include "common/audio/MsAdpcm.h"

#include <algorithm>
#include <cstdlib>

#include "common/ByteCoding.h"

namespace vl::audio {

namespace {

constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};

inline int Clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

struct ChannelState {
  int coef1 = 256;
  int coef2 = 0;
  int delta = 16;
  int sample1 = 0;  // newest
  int sample2 = 0;
};

inline int Predict(const ChannelState& s) {
  return (s.sample1 * s.coef1 + s.sample2 * s.coef2) / 256;
}

// The decoder's step for a nibble; the encoder follows it exactly.
inline int Expand(ChannelState& s, int nibble) {
  const int signedNibble = nibble & 8 ? nibble - 16 : nibble;
  const int sample = Clamp16(Predict(s) + signedNibble * s.delta);
  s.sample2 = s.sample1;
  s.sample1 = sample;
  s.delta = std::max(16, kAdaptation[nibble] * s.delta >> 8);
  return sample;
}

inline int Compress(ChannelState& s, int sample) {
  const int error = sample - Predict(s);
  const int bias = error < 0 ? -(s.delta / 2) : s.delta / 2;
  const int q = std::clamp((error + bias) / s.delta, -8, 7);
  const int nibble = q & 0xF;
  Expand(s, nibble);
  return nibble;
}

class MsEncoder final : public BlockEncoder {
 public:
  MsEncoder(size_t blockAlign, int channels, std::vector<MsAdpcmCoefficient> coefficients)
      : BlockEncoder(MsAdpcmFramesPerBlock(blockAlign, channels), channels),
        blockAlign_(blockAlign),
        frames_(MsAdpcmFramesPerBlock(blockAlign, channels)),
        coefficients_(std::move(coefficients)) {}

 protected:
  void EncodeBlocks(std::span<const int16_t> samples, std::vector<uint8_t>& out) override {
    const size_t per = frames_ * Channels();
    for (size_t at = 0; at < samples.size(); at += per) EncodeBlock(samples.subspan(at, per), out);
  }

 private:
  // The predictor that follows this block's signal most closely, judged on the input itself.
  size_t ChoosePredictor(std::span<const int16_t> frames, int c) const {
    const int channels = Channels();
    size_t best = 0;
    int64_t bestCost = INT64_MAX;
    for (size_t k = 0; k < coefficients_.size(); ++k) {
      const int c1 = coefficients_[k].first, c2 = coefficients_[k].second;
      int64_t cost = 0;
      for (size_t i = 2; i < frames_; ++i) {
        const int prediction =
            (frames[(i - 1) * channels + c] * c1 + frames[(i - 2) * channels + c] * c2) / 256;
        cost += std::abs(frames[i * channels + c] - prediction);
      }
      if (cost < bestCost) {
        bestCost = cost;
        best = k;
      }
    }
    return best;
  }

  void EncodeBlock(std::span<const int16_t> frames, std::vector<uint8_t>& out) {
    const int channels = Channels();
    const size_t start = out.size();
    ChannelState state[2];
    uint8_t predictor[2] = {0, 0};
    for (int c = 0; c < channels; ++c) {
      predictor[c] = static_cast<uint8_t>(ChoosePredictor(frames, c));
      state[c].coef1 = coefficients_[predictor[c]].first;
      state[c].coef2 = coefficients_[predictor[c]].second;
      state[c].sample1 = frames[channels + c];
      state[c].sample2 = frames[c];
      // Start the step near the block's first prediction error, or near where the last block
      // ended; the header keeps it in 16 bits.
      const int firstError = std::abs(frames[2 * channels + c] - Predict(state[c]));
      state[c].delta = std::clamp(std::max(firstError / 4, carriedDelta_[c] / 2), 16, 32767);
    }
    for (int c = 0; c < channels; ++c) out.push_back(predictor[c]);
    for (int c = 0; c < channels; ++c) PutLe16(out, static_cast<uint16_t>(state[c].delta));
    for (int c = 0; c < channels; ++c) PutLe16(out, static_cast<uint16_t>(state[c].sample1));
    for (int c = 0; c < channels; ++c) PutLe16(out, static_cast<uint16_t>(state[c].sample2));
    // Nibbles, high first; in stereo each byte holds one frame (left high, right low).
    int pendingNibble = -1;
    for (size_t i = 2; i < frames_; ++i) {
      for (int c = 0; c < channels; ++c) {
        const int nibble = Compress(state[c], frames[i * channels + c]);
        if (pendingNibble < 0) {
          pendingNibble = nibble;
        } else {
          out.push_back(static_cast<uint8_t>(pendingNibble << 4 | nibble));
          pendingNibble = -1;
        }
      }
    }
    for (int c = 0; c < channels; ++c) carriedDelta_[c] = state[c].delta;
    out.resize(start + blockAlign_, 0);
  }

  size_t blockAlign_;
  size_t frames_;
  std::vector<MsAdpcmCoefficient> coefficients_;
  int carriedDelta_[2] = {16, 16};
};

class MsDecoder final : public BlockDecoder {
 public:
  MsDecoder(size_t blockAlign, int channels, std::vector<MsAdpcmCoefficient> coefficients)
      : BlockDecoder(blockAlign),
        blockAlign_(blockAlign),
        channels_(channels),
        frames_(MsAdpcmFramesPerBlock(blockAlign, channels)),
        coefficients_(std::move(coefficients)) {}

 protected:
  void DecodeBlocks(std::span<const uint8_t> bytes, std::vector<int16_t>& out) override {
    for (size_t at = 0; at < bytes.size(); at += blockAlign_)
      DecodeBlock(bytes.subspan(at, blockAlign_), out);
  }

 private:
  void DecodeBlock(std::span<const uint8_t> block, std::vector<int16_t>& out) {
    const int channels = channels_;
    ChannelState state[2];
    size_t p = 0;
    for (int c = 0; c < channels; ++c) {
      const size_t k = std::min<size_t>(block[p++], coefficients_.size() - 1);
      state[c].coef1 = coefficients_[k].first;
      state[c].coef2 = coefficients_[k].second;
    }
    for (int c = 0; c < channels; ++c, p += 2) state[c].delta = static_cast<int16_t>(DecodeLe16(block.data() + p));
    for (int c = 0; c < channels; ++c, p += 2)
      state[c].sample1 = static_cast<int16_t>(DecodeLe16(block.data() + p));
    for (int c = 0; c < channels; ++c, p += 2)
      state[c].sample2 = static_cast<int16_t>(DecodeLe16(block.data() + p));
    const size_t o = out.size();
    out.resize(o + frames_ * channels);
    int16_t* dst = out.data() + o;
    for (int c = 0; c < channels; ++c) *dst++ = static_cast<int16_t>(state[c].sample2);
    for (int c = 0; c < channels; ++c) *dst++ = static_cast<int16_t>(state[c].sample1);
    const size_t nibbles = (frames_ - 2) * channels;
    for (size_t n = 0; n < nibbles; ++n) {
      const uint8_t b = block[p + n / 2];
      const int nibble = n % 2 == 0 ? b >> 4 : b & 0xF;
      *dst++ = static_cast<int16_t>(Expand(state[n % channels], nibble));
    }
  }

  size_t blockAlign_;
  int channels_;
  size_t frames_;
  std::vector<MsAdpcmCoefficient> coefficients_;
};

// The pairs a format carries; the standard seven when it carries none or too few.
std::vector<MsAdpcmCoefficient> CoefficientsOf(const WaveFormat& f) {
  std::vector<MsAdpcmCoefficient> pairs(kMsAdpcmCoefficients.begin(), kMsAdpcmCoefficients.end());
  if (f.extra.size() < 4) return pairs;
  const size_t count = DecodeLe16(f.extra.data() + 2);
  if (count < 7 || f.extra.size() < 4 + 4 * count) return pairs;
  pairs.clear();
  for (size_t k = 0; k < count; ++k)
    pairs.push_back({static_cast<int16_t>(DecodeLe16(f.extra.data() + 4 + 4 * k)),
                     static_cast<int16_t>(DecodeLe16(f.extra.data() + 6 + 4 * k))});
  return pairs;
}

}  // namespace

size_t MsAdpcmFramesPerBlock(size_t blockAlign, int channels) {
  const size_t header = 7 * static_cast<size_t>(channels);
  if (channels < 1 || blockAlign <= header) return 0;
  return (blockAlign - header) * 2 / channels + 2;
}

std::vector<uint8_t> MsAdpcmExtra(uint16_t framesPerBlock) {
  std::vector<uint8_t> extra;
  PutLe16(extra, framesPerBlock);
  PutLe16(extra, static_cast<uint16_t>(kMsAdpcmCoefficients.size()));
  for (const auto& pair : kMsAdpcmCoefficients) {
    PutLe16(extra, static_cast<uint16_t>(pair.first));
    PutLe16(extra, static_cast<uint16_t>(pair.second));
  }
  return extra;
}

std::unique_ptr<Encoder> MakeMsAdpcmEncoder(const WaveFormat& f) {
  if (f.bitsPerSample != 4 || MsAdpcmFramesPerBlock(f.blockAlign, f.channels) < 3) return nullptr;
  return std::make_unique<MsEncoder>(f.blockAlign, f.channels, CoefficientsOf(f));
}

std::unique_ptr<Decoder> MakeMsAdpcmDecoder(const WaveFormat& f) {
  if (f.bitsPerSample != 4 || MsAdpcmFramesPerBlock(f.blockAlign, f.channels) < 2) return nullptr;
  return std::make_unique<MsDecoder>(f.blockAlign, f.channels, CoefficientsOf(f));
}

}  // namespace vl::audio
