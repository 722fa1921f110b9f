#include "common/audio/Pcm.h"

namespace vl::audio {

namespace {

class PcmEncoder final : public Encoder {
 public:
  explicit PcmEncoder(bool eightBit) : eightBit_(eightBit) {}
  void Encode(std::span<const int16_t> in, std::vector<uint8_t>& out) override {
    const size_t at = out.size();
    if (eightBit_) {
      out.resize(at + in.size());
      uint8_t* dst = out.data() + at;
      // Round to the nearest 8-bit level rather than truncate, clipping at the top.
      for (int16_t s : in) {
        const int v = (s + 128) >> 8;
        *dst++ = static_cast<uint8_t>((v > 127 ? 127 : v) + 128);
      }
    } else {
      out.resize(at + 2 * in.size());
      uint8_t* dst = out.data() + at;
      for (int16_t s : in) {
        *dst++ = static_cast<uint8_t>(s);
        *dst++ = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
      }
    }
  }
  void Flush(std::vector<uint8_t>&) override {}

 private:
  bool eightBit_;
};

class PcmDecoder final : public BlockDecoder {
 public:
  PcmDecoder(bool eightBit, int blockAlign) : BlockDecoder(blockAlign), eightBit_(eightBit) {}

 protected:
  void DecodeBlocks(std::span<const uint8_t> in, std::vector<int16_t>& out) override {
    const size_t at = out.size();
    if (eightBit_) {
      out.resize(at + in.size());
      int16_t* dst = out.data() + at;
      for (uint8_t b : in) *dst++ = static_cast<int16_t>((b - 128) * 256);
    } else {
      out.resize(at + in.size() / 2);
      int16_t* dst = out.data() + at;
      for (size_t i = 0; i + 1 < in.size(); i += 2)
        *dst++ = static_cast<int16_t>(in[i] | in[i + 1] << 8);
    }
  }

 private:
  bool eightBit_;
};

bool Fits(const WaveFormat& f) {
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  return f.blockAlign == f.channels * f.bitsPerSample / 8;
}

}  // namespace

std::unique_ptr<Encoder> MakePcmEncoder(const WaveFormat& f) {
  if (!Fits(f) || f.avgBytesPerSec != f.samplesPerSec * f.blockAlign) return nullptr;
  return std::make_unique<PcmEncoder>(f.bitsPerSample == 8);
}

std::unique_ptr<Decoder> MakePcmDecoder(const WaveFormat& f) {
  if (!Fits(f)) return nullptr;
  return std::make_unique<PcmDecoder>(f.bitsPerSample == 8, f.blockAlign);
}

}  // namespace vl::audio
