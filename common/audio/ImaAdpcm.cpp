#include "common/audio/ImaAdpcm.h"

#include <algorithm>


namespace vl::audio {

namespace {

constexpr int kIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

constexpr int kStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline int Clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// The decoder's reconstruction of a nibble; the encoder tracks it exactly.
inline void Expand(ImaChannelState& s, int nibble) {
  const int step = kStep[s.index];
  int diff = step >> 3;
  if (nibble & 1) diff += step >> 2;
  if (nibble & 2) diff += step >> 1;
  if (nibble & 4) diff += step;
  s.predictor = Clamp16((nibble & 8) ? s.predictor - diff : s.predictor + diff);
  s.index = std::clamp(s.index + kIndexStep[nibble], 0, 88);
}

// The nibble the reference encoder picks: successive approximation of the difference.
inline int Quantize(const ImaChannelState& s, int sample) {
  const int step = kStep[s.index];
  int delta = sample - s.predictor;
  int nibble = 0;
  if (delta < 0) {
    nibble = 8;
    delta = -delta;
  }
  // Successive approximation against step, step/2, step/4, matching Expand's sum.
  int part = step;
  for (int bit = 4; bit > 0; bit >>= 1) {
    if (delta >= part) {
      nibble |= bit;
      delta -= part;
    }
    part >>= 1;
  }
  return nibble;
}

constexpr int kLookahead = 2;

// Squared error of coding `samples` from `s` with the reference choice.
inline int64_t GreedyCost(ImaChannelState s, const int16_t* samples, size_t count, int stride) {
  int64_t cost = 0;
  for (size_t j = 0; j < count; ++j) {
    const int x = samples[j * stride];
    Expand(s, Quantize(s, x));
    const int64_t e = x - s.predictor;
    cost += e * e;
  }
  return cost;
}

// Picks, among the reference nibble and its two neighbours, the one that codes this sample
// and the next few best: the step adapts better, for a few tenths of a dB of noise less.
inline int Compress(ImaChannelState& s, const int16_t* samples, size_t left, int stride) {
  const int x = samples[0];
  const int greedy = Quantize(s, x);
  const size_t ahead = std::min<size_t>(kLookahead, left - 1);
  int best = greedy;
  int64_t bestCost = INT64_MAX;
  const int sign = greedy & 8, magnitude = greedy & 7;
  for (int m = std::max(magnitude - 1, 0); m <= std::min(magnitude + 1, 7); ++m) {
    ImaChannelState t = s;
    Expand(t, sign | m);
    const int64_t e = x - t.predictor;
    const int64_t cost = e * e + GreedyCost(t, samples + stride, ahead, stride);
    if (cost < bestCost) {
      bestCost = cost;
      best = sign | m;
    }
  }
  Expand(s, best);
  return best;
}

class ImaEncoder final : public BlockEncoder {
 public:
  ImaEncoder(size_t blockAlign, int channels)
      : BlockEncoder(ImaFramesPerBlock(blockAlign, channels), channels),
        blockAlign_(blockAlign),
        frames_(ImaFramesPerBlock(blockAlign, channels)),
        state_(channels) {}

 protected:
  void EncodeBlocks(std::span<const int16_t> samples, std::vector<uint8_t>& out) override {
    const size_t per = frames_ * Channels();
    for (size_t at = 0; at < samples.size(); at += per) {
      const size_t o = out.size();
      out.resize(o + blockAlign_);
      EncodeImaBlock(samples.subspan(at, per), Channels(), state_,
                     std::span(out).subspan(o, blockAlign_));
    }
  }

 private:
  size_t blockAlign_;
  size_t frames_;
  std::vector<ImaChannelState> state_;
};

class ImaDecoder final : public BlockDecoder {
 public:
  ImaDecoder(size_t blockAlign, int channels)
      : BlockDecoder(blockAlign),
        blockAlign_(blockAlign),
        channels_(channels),
        frames_(ImaFramesPerBlock(blockAlign, channels)) {}

 protected:
  void DecodeBlocks(std::span<const uint8_t> bytes, std::vector<int16_t>& out) override {
    for (size_t at = 0; at < bytes.size(); at += blockAlign_) {
      const size_t o = out.size();
      out.resize(o + frames_ * channels_);
      DecodeImaBlock(bytes.subspan(at, blockAlign_), channels_,
                     std::span(out).subspan(o, frames_ * channels_));
    }
  }

 private:
  size_t blockAlign_;
  int channels_;
  size_t frames_;
};

}  // namespace

size_t ImaFramesPerBlock(size_t blockAlign, int channels) {
  const size_t header = 4 * static_cast<size_t>(channels);
  if (channels < 1 || blockAlign <= header || blockAlign % header != 0) return 0;
  return (blockAlign - header) * 2 / channels + 1;
}

void EncodeImaBlock(std::span<const int16_t> frames, int channels,
                    std::span<ImaChannelState> state, std::span<uint8_t> block) {
  const size_t count = frames.size() / channels;
  uint8_t* p = block.data();
  for (int c = 0; c < channels; ++c) {
    ImaChannelState& s = state[c];
    s.predictor = frames[c];
    *p++ = static_cast<uint8_t>(s.predictor);
    *p++ = static_cast<uint8_t>(static_cast<uint16_t>(s.predictor) >> 8);
    *p++ = static_cast<uint8_t>(s.index);
    *p++ = 0;
  }
  // Groups of 8 samples per channel, channel after channel; low nibble first.
  for (size_t first = 1; first < count; first += 8) {
    for (int c = 0; c < channels; ++c) {
      for (size_t k = 0; k < 8; k += 2) {
        const size_t i = first + k;
        const int lo = Compress(state[c], &frames[i * channels + c], count - i, channels);
        const int hi = Compress(state[c], &frames[(i + 1) * channels + c], count - i - 1, channels);
        *p++ = static_cast<uint8_t>(lo | hi << 4);
      }
    }
  }
}

void DecodeImaBlock(std::span<const uint8_t> block, int channels, std::span<int16_t> frames) {
  const size_t count = frames.size() / channels;
  ImaChannelState state[2];
  const uint8_t* p = block.data();
  for (int c = 0; c < channels; ++c) {
    state[c].predictor = static_cast<int16_t>(p[0] | p[1] << 8);
    state[c].index = std::min<int>(p[2], 88);
    frames[c] = static_cast<int16_t>(state[c].predictor);
    p += 4;
  }
  for (size_t first = 1; first < count; first += 8) {
    for (int c = 0; c < channels; ++c) {
      for (size_t k = 0; k < 8; k += 2) {
        const uint8_t b = *p++;
        Expand(state[c], b & 0xF);
        frames[(first + k) * channels + c] = static_cast<int16_t>(state[c].predictor);
        Expand(state[c], b >> 4);
        frames[(first + k + 1) * channels + c] = static_cast<int16_t>(state[c].predictor);
      }
    }
  }
}

std::unique_ptr<Encoder> MakeImaAdpcmEncoder(const WaveFormat& f) {
  if (f.bitsPerSample != 4 || ImaFramesPerBlock(f.blockAlign, f.channels) == 0) return nullptr;
  return std::make_unique<ImaEncoder>(f.blockAlign, f.channels);
}

std::unique_ptr<Decoder> MakeImaAdpcmDecoder(const WaveFormat& f) {
  if (f.bitsPerSample != 4 || ImaFramesPerBlock(f.blockAlign, f.channels) == 0) return nullptr;
  return std::make_unique<ImaDecoder>(f.blockAlign, f.channels);
}

}  // namespace vl::audio
