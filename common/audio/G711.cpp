#include "common/audio/G711.h"

#include <array>

namespace vl::audio {

namespace {

// Encoders as the ITU-T G.191 reference code: negative values take the one's complement, so
// the two signs quantise symmetrically; A-law on 12 bits of magnitude, mu-law on 13.
uint8_t EncodeAlaw(int16_t sample) {
  int ix = (sample < 0 ? ~sample : sample) >> 4;
  if (ix > 15) {
    int exponent = 1;
    while (ix > 16 + 15) {
      ix >>= 1;
      ++exponent;
    }
    ix -= 16;
    ix += exponent << 4;
  }
  if (sample >= 0) ix |= 0x80;
  return static_cast<uint8_t>(ix ^ 0x55);
}

int16_t DecodeAlaw(uint8_t code) {
  code ^= 0x55;
  int t = (code & 0xF) << 4;
  const int seg = (code & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else {
    t += 0x108;
    t <<= seg - 1;
  }
  return static_cast<int16_t>((code & 0x80) ? t : -t);
}

constexpr int kMulawBias = 0x84;

uint8_t EncodeMulaw(int16_t sample) {
  int absno = ((sample < 0 ? ~sample : sample) >> 2) + 33;
  if (absno > 0x1FFF) absno = 0x1FFF;
  int segment = 1;
  for (int i = absno >> 6; i != 0; i >>= 1) ++segment;
  const int high = 8 - segment;
  const int low = 0xF - ((absno >> segment) & 0xF);
  int code = high << 4 | low;
  if (sample >= 0) code |= 0x80;
  return static_cast<uint8_t>(code);
}

int16_t DecodeMulaw(uint8_t code) {
  code = static_cast<uint8_t>(~code);
  int t = ((code & 0xF) << 3) + kMulawBias;
  t <<= (code & 0x70) >> 4;
  return static_cast<int16_t>((code & 0x80) ? kMulawBias - t : t - kMulawBias);
}

struct Tables {
  std::array<int16_t, 256> alawToLinear;
  std::array<int16_t, 256> mulawToLinear;
  std::array<uint8_t, 8192> alawFrom13;    // indexed by sample >> 3, offset
  std::array<uint8_t, 16384> mulawFrom14;  // indexed by sample >> 2, offset
  Tables() {
    for (int c = 0; c < 256; ++c) {
      alawToLinear[c] = DecodeAlaw(static_cast<uint8_t>(c));
      mulawToLinear[c] = DecodeMulaw(static_cast<uint8_t>(c));
    }
    for (int i = 0; i < 8192; ++i) alawFrom13[i] = EncodeAlaw(static_cast<int16_t>((i - 4096) * 8));
    for (int i = 0; i < 16384; ++i)
      mulawFrom14[i] = EncodeMulaw(static_cast<int16_t>((i - 8192) * 4));
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

class G711Encoder final : public Encoder {
 public:
  explicit G711Encoder(bool alaw) : alaw_(alaw) {}
  void Encode(std::span<const int16_t> in, std::vector<uint8_t>& out) override {
    const size_t at = out.size();
    out.resize(at + in.size());
    uint8_t* dst = out.data() + at;
    const Tables& t = T();
    if (alaw_) {
      for (int16_t s : in) *dst++ = t.alawFrom13[(s >> 3) + 4096];
    } else {
      for (int16_t s : in) *dst++ = t.mulawFrom14[(s >> 2) + 8192];
    }
  }
  void Flush(std::vector<uint8_t>&) override {}

 private:
  bool alaw_;
};

class G711Decoder final : public BlockDecoder {
 public:
  G711Decoder(bool alaw, int channels)
      : BlockDecoder(channels), table_(alaw ? T().alawToLinear : T().mulawToLinear) {}

 protected:
  void DecodeBlocks(std::span<const uint8_t> in, std::vector<int16_t>& out) override {
    const size_t at = out.size();
    out.resize(at + in.size());
    int16_t* dst = out.data() + at;
    for (uint8_t c : in) *dst++ = table_[c];
  }

 private:
  const std::array<int16_t, 256>& table_;
};

bool FitsG711(const WaveFormat& f) {
  return f.bitsPerSample == 8 && f.blockAlign == f.channels &&
         f.avgBytesPerSec == f.samplesPerSec * f.channels;
}

}  // namespace

uint8_t LinearToAlaw(int16_t sample) { return T().alawFrom13[(sample >> 3) + 4096]; }
int16_t AlawToLinear(uint8_t code) { return T().alawToLinear[code]; }
uint8_t LinearToMulaw(int16_t sample) { return T().mulawFrom14[(sample >> 2) + 8192]; }
int16_t MulawToLinear(uint8_t code) { return T().mulawToLinear[code]; }

std::unique_ptr<Encoder> MakeG711Encoder(const WaveFormat& f) {
  if (!FitsG711(f)) return nullptr;
  return std::make_unique<G711Encoder>(f.formatTag == kTagAlaw);
}

std::unique_ptr<Decoder> MakeG711Decoder(const WaveFormat& f) {
  if (f.blockAlign != f.channels) return nullptr;
  return std::make_unique<G711Decoder>(f.formatTag == kTagAlaw, f.channels);
}

}  // namespace vl::audio
