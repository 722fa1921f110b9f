#include "common/audio/Mp3.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "common/ByteCoding.h"
#include "common/audio/DecodeToPcm16.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/WholeFile.h"

namespace vl::audio {

namespace {

void Quiet(const char*, va_list) {}

// lame and its decoder fill shared tables the first time a coder is set up; movers and the
// server convert on several threads at once.
std::mutex& SetupLock() {
  static std::mutex lock;
  return lock;
}

// MPEG-1 frames hold 1152 samples, MPEG-2 and 2.5 (below 32 kHz) 576.
uint32_t FrameBytes(uint32_t rate, uint32_t kbps) {
  return (rate >= 32000 ? 144000 : 72000) * kbps / rate;
}

class LameEncoder final : public Encoder {
 public:
  LameEncoder(int channels, uint32_t rate, uint32_t kbps, bool fixOutputRate)
      : channels_(channels) {
    std::lock_guard<std::mutex> setup(SetupLock());
    lame_ = lame_init();
    if (!lame_) return;
    lame_set_errorf(lame_, Quiet);
    lame_set_debugf(lame_, Quiet);
    lame_set_msgf(lame_, Quiet);
    lame_set_in_samplerate(lame_, static_cast<int>(rate));
    if (fixOutputRate) lame_set_out_samplerate(lame_, static_cast<int>(rate));
    lame_set_num_channels(lame_, channels);
    lame_set_mode(lame_, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(lame_, vbr_off);
    lame_set_brate(lame_, static_cast<int>(kbps));
    // No Xing/Info frame: it does not fit a frame at these rates, and WAV data has none.
    lame_set_bWriteVbrTag(lame_, 0);
    ok_ = lame_init_params(lame_) >= 0;
  }
  ~LameEncoder() override {
    if (lame_) lame_close(lame_);
  }
  LameEncoder(const LameEncoder&) = delete;
  LameEncoder& operator=(const LameEncoder&) = delete;

  bool Ok() const { return ok_; }

  void Encode(std::span<const int16_t> in, std::vector<uint8_t>& out) override {
    // Feed in slices so the output bound stays small.
    constexpr size_t kSliceFrames = 8192;
    const size_t frames = in.size() / channels_;
    for (size_t at = 0; at < frames; at += kSliceFrames) {
      const int n = static_cast<int>(std::min(kSliceFrames, frames - at));
      const size_t o = out.size();
      const size_t bound = n + n / 4 + 7200;
      out.resize(o + bound);
      // lame takes non-const buffers but does not write them.
      short* pcm = const_cast<short*>(in.data() + at * channels_);
      const int written =
          channels_ == 1
              ? lame_encode_buffer(lame_, pcm, pcm, n, out.data() + o, static_cast<int>(bound))
              : lame_encode_buffer_interleaved(lame_, pcm, n, out.data() + o,
                                               static_cast<int>(bound));
      out.resize(o + std::max(written, 0));
    }
  }

  void Flush(std::vector<uint8_t>& out) override {
    const size_t o = out.size();
    out.resize(o + 7200);
    const int written = lame_encode_flush(lame_, out.data() + o, 7200);
    out.resize(o + std::max(written, 0));
  }

 private:
  int channels_;
  lame_t lame_ = nullptr;
  bool ok_ = false;
};

class HipDecoder final : public Decoder {
 public:
  explicit HipDecoder(int channels) : channels_(channels) {
    std::lock_guard<std::mutex> setup(SetupLock());
    hip_ = hip_decode_init();
    if (hip_) {
      hip_set_errorf(hip_, Quiet);
      hip_set_debugf(hip_, Quiet);
      hip_set_msgf(hip_, Quiet);
    }
  }
  ~HipDecoder() override {
    if (hip_) hip_decode_exit(hip_);
  }
  HipDecoder(const HipDecoder&) = delete;
  HipDecoder& operator=(const HipDecoder&) = delete;
  bool Ok() const { return hip_ != nullptr; }

  void Decode(std::span<const uint8_t> bytes, std::vector<int16_t>& out) override {
    // The decoder keeps a copy of what it is given and returns one frame per call.
    constexpr size_t kSlice = 4096;
    for (size_t at = 0; at < bytes.size(); at += kSlice) {
      const size_t n = std::min(kSlice, bytes.size() - at);
      std::memcpy(input_, bytes.data() + at, n);
      Drain(input_, n, out);
    }
  }

  void Flush(std::vector<int16_t>& out) override { Drain(input_, 0, out); }

 private:
  // Gives the decoder `size` more bytes, then asks for frames until it has none ready; the
  // first answer may be "need more" although whole frames wait.
  void Drain(unsigned char* data, size_t size, std::vector<int16_t>& out) {
    mp3data_struct info{};
    for (bool fed = size == 0;; fed = true) {
      const int n = hip_decode1_headers(hip_, data, size, left_, right_, &info);
      size = 0;
      if (n <= 0) {
        if (fed) return;
        continue;
      }
      const bool streamStereo = info.stereo == 2;
      const size_t o = out.size();
      out.resize(o + static_cast<size_t>(n) * channels_);
      int16_t* dst = out.data() + o;
      for (int i = 0; i < n; ++i) {
        if (channels_ == 1) {
          *dst++ = streamStereo ? static_cast<int16_t>((left_[i] + right_[i]) / 2) : left_[i];
        } else {
          *dst++ = left_[i];
          *dst++ = streamStereo ? right_[i] : left_[i];
        }
      }
    }
  }

  int channels_;
  hip_t hip_ = nullptr;
  unsigned char input_[4096];
  short left_[1152 * 2];
  short right_[1152 * 2];
};

}  // namespace

WaveFormat Mp3WaveFormat(uint16_t channels, uint32_t rate, uint32_t kbps) {
  WaveFormat f;
  f.formatTag = kTagMpegLayer3;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.avgBytesPerSec = kbps * 1000 / 8;
  f.blockAlign = 1;
  f.bitsPerSample = 0;
  PutLe16(f.extra, 1);  // MPEGLAYER3_ID_MPEG
  PutLe32(f.extra, 2);  // MPEGLAYER3_FLAG_PADDING_OFF
  PutLe16(f.extra, static_cast<uint16_t>(FrameBytes(rate, kbps)));
  PutLe16(f.extra, 1);     // frames per block
  PutLe16(f.extra, 1393);  // codec delay
  return f;
}

std::unique_ptr<Encoder> MakeMp3WaveEncoder(const WaveFormat& f) {
  if (f.avgBytesPerSec == 0 || f.avgBytesPerSec % 125 != 0) return nullptr;
  auto encoder = std::make_unique<LameEncoder>(f.channels, f.samplesPerSec,
                                               f.avgBytesPerSec / 125, true);
  return encoder->Ok() ? std::move(encoder) : nullptr;
}

std::unique_ptr<Decoder> MakeMp3Decoder(const WaveFormat& f) {
  auto decoder = std::make_unique<HipDecoder>(f.channels);
  return decoder->Ok() ? std::move(decoder) : nullptr;
}

std::array<uint8_t, kId3TagSize> Id3Tag() {
  std::array<uint8_t, kId3TagSize> tag{};
  const uint8_t header[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0};
  std::memcpy(tag.data(), header, sizeof header);
  struct Frame {
    const char* id;
    uint8_t size;
  };
  // Every frame: id, 32-bit big-endian size, two flag bytes, encoding byte 0, text.
  const Frame frames[] = {{"TCON", 12}, {"TRCK", 2}, {"TALB", 17},
                          {"TYER", 5},  {"TIT2", 15}, {"TPE1", 17}};
  size_t at = 10;
  for (const Frame& frame : frames) {
    std::memcpy(tag.data() + at, frame.id, 4);
    tag[at + 7] = frame.size;
    if (std::strcmp(frame.id, "TRCK") == 0) tag[at + 11] = '1';
    at += 10 + frame.size;
  }
  return tag;
}

std::optional<std::vector<uint8_t>> WaveToMp3(std::span<const uint8_t> wavFile) {
  const std::optional<Pcm16Audio> audio = DecodeToPcm16(wavFile);
  if (!audio) return std::nullopt;
  LameEncoder encoder(audio->channels, audio->rate, kMp3FileKbitPerSecond, false);
  if (!encoder.Ok()) return std::nullopt;
  const auto tag = Id3Tag();
  std::vector<uint8_t> out(tag.begin(), tag.end());
  encoder.Encode(audio->samples, out);
  encoder.Flush(out);
  return out;
}

std::optional<std::filesystem::path> ConvertToMp3(const std::filesystem::path& wav,
                                                  const std::filesystem::path& outputFolder) {
  // A WAV file counts its sizes in 32 bits.
  constexpr std::size_t kLargestWave = std::size_t{1} << 32;
  std::error_code ec;
  const std::optional<std::string> input = ReadWholeFile(wav, kLargestWave, ec);
  if (!input) return std::nullopt;
  const std::optional<std::vector<uint8_t>> mp3 =
      WaveToMp3({reinterpret_cast<const uint8_t*>(input->data()), input->size()});
  if (!mp3) return std::nullopt;
  std::string name = wav.filename().string();
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);
  const std::filesystem::path target = outputFolder / (name + ".mp3");
  if (WriteExchangeFile(target, *mp3, {.mode = 0666, .exactMode = false, .sync = true})) return std::nullopt;
  return target;
}

}  // namespace vl::audio
