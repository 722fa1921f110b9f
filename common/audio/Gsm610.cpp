#include "common/audio/Gsm610.h"

#include <gsm/gsm.h>

#include <algorithm>

namespace vl::audio {

namespace {

struct GsmHandle {
  gsm handle;
  GsmHandle() : handle(gsm_create()) {
    int one = 1;
    if (handle) gsm_option(handle, GSM_OPT_WAV49, &one);
  }
  ~GsmHandle() {
    if (handle) gsm_destroy(handle);
  }
  GsmHandle(const GsmHandle&) = delete;
  GsmHandle& operator=(const GsmHandle&) = delete;
};

class GsmEncoder final : public BlockEncoder {
 public:
  GsmEncoder() : BlockEncoder(kGsmFramesPerBlock, 1) {}
  bool Ok() const { return gsm_.handle != nullptr; }

 protected:
  void EncodeBlocks(std::span<const int16_t> samples, std::vector<uint8_t>& out) override {
    gsm_signal frame[160];
    for (size_t at = 0; at < samples.size(); at += kGsmFramesPerBlock) {
      const size_t o = out.size();
      // The first half takes 32 bytes and a nibble of byte 32, which the second half completes.
      out.resize(o + kGsmBlockBytes);
      std::copy_n(samples.begin() + at, 160, frame);
      gsm_encode(gsm_.handle, frame, out.data() + o);
      std::copy_n(samples.begin() + at + 160, 160, frame);
      gsm_encode(gsm_.handle, frame, out.data() + o + 32);
    }
  }

 private:
  GsmHandle gsm_;
};

class GsmDecoder final : public BlockDecoder {
 public:
  GsmDecoder() : BlockDecoder(kGsmBlockBytes) {}
  bool Ok() const { return gsm_.handle != nullptr; }

 protected:
  void DecodeBlocks(std::span<const uint8_t> bytes, std::vector<int16_t>& out) override {
    gsm_byte block[kGsmBlockBytes];
    for (size_t at = 0; at < bytes.size(); at += kGsmBlockBytes) {
      std::copy_n(bytes.begin() + at, kGsmBlockBytes, block);
      const size_t o = out.size();
      out.resize(o + kGsmFramesPerBlock);
      // In WAV49 order the first half takes 33 bytes and the second the remaining 32.
      if (gsm_decode(gsm_.handle, block, out.data() + o) < 0 ||
          gsm_decode(gsm_.handle, block + 33, out.data() + o + 160) < 0) {
        std::fill(out.begin() + o, out.end(), 0);
      }
    }
  }

 private:
  GsmHandle gsm_;
};

bool Fits(const WaveFormat& f) {
  return f.channels == 1 && f.blockAlign == kGsmBlockBytes;
}

}  // namespace

std::unique_ptr<Encoder> MakeGsm610Encoder(const WaveFormat& f) {
  if (!Fits(f)) return nullptr;
  auto encoder = std::make_unique<GsmEncoder>();
  return encoder->Ok() ? std::move(encoder) : nullptr;
}

std::unique_ptr<Decoder> MakeGsm610Decoder(const WaveFormat& f) {
  if (!Fits(f)) return nullptr;
  auto decoder = std::make_unique<GsmDecoder>();
  return decoder->Ok() ? std::move(decoder) : nullptr;
}

}  // namespace vl::audio
