// Every catalogue format against an independent decoder (ffmpeg), and the ADPCM decoders
// against ffmpeg's on streams of both origins.
#include <gtest/gtest.h>

#include "common/audio/AudioCodec.h"
#include "common/audio/DecodeToPcm16.h"
#include "common/audio/FormatCatalogue.h"
#include "common/audio/tests/AudioTestSupport.h"

namespace vl::audio {
namespace {

using test::TempFolder;

constexpr size_t kFrames = 8000 * 3 + 1234;  // not a whole number of blocks of any codec

std::vector<uint8_t> EncodeAll(const WaveFormat& format, std::span<const int16_t> samples) {
  auto encoder = MakeEncoder(format);
  EXPECT_TRUE(encoder) << Describe(format);
  std::vector<uint8_t> out;
  if (!encoder) return out;
  encoder->Encode(samples, out);
  encoder->Flush(out);
  return out;
}

// Correlation an independent decoder must reach on speech-like input, per codec, after the
// codec delay is aligned: waveform coders keep the wave, GSM and MP3 only its spectrum's
// outline (MP3 at 8 kbit/s least of all).
double Threshold(const WaveFormat& f) {
  switch (f.formatTag) {
    case kTagPcm: return f.bitsPerSample == 16 ? 0.99999 : 0.999;
    case kTagAlaw:
    case kTagMulaw: return 0.9995;
    case kTagImaAdpcm:
    case kTagMsAdpcm: return 0.99;
    case kTagGsm610: return 0.95;
    case kTagMpegLayer3: return f.avgBytesPerSec / f.channels <= 1000 ? 0.9 : 0.95;
    default: return 1;
  }
}

// Lags searched: the MP3 encoder and decoder together delay by about 1105 samples.
int MinLag(const WaveFormat& f) { return f.formatTag == kTagMpegLayer3 ? 900 : 0; }
int MaxLag(const WaveFormat& f) { return f.formatTag == kTagMpegLayer3 ? 1400 : 40; }

TEST(Catalogue, EveryFormatRoundTripsThroughAnIndependentDecoder) {
  TempFolder dir;
  for (const OfferedFormat& entry : FormatCatalogue()) {
    const WaveFormat& f = entry.format;
    SCOPED_TRACE(CodecName(entry) + " " + Describe(f));
    const std::vector<int16_t> input = test::SpeechLike(kFrames, f.channels);
    const std::vector<uint8_t> file = test::WaveFileBytes(f, EncodeAll(f, input));
    const auto path = dir / "format.wav";
    test::WriteBytes(path, file);
    const std::vector<int16_t> decoded = test::FfmpegDecode(path, f.channels);
    ASSERT_GE(decoded.size(), input.size()) << "independent decoder lost audio";
    for (int c = 0; c < f.channels; ++c) {
      const auto a = test::Align(test::Channel(input, f.channels, c),
                                 test::Channel(decoded, f.channels, c), MinLag(f), MaxLag(f));
      EXPECT_GT(a.correlation, Threshold(f)) << "channel " << c << " lag " << a.lag;
    }
    // Our own decoder (for playback) reads the file as well.
    const auto ours = DecodeToPcm16(file);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->channels, f.channels);
    EXPECT_EQ(ours->rate, 8000u);
    ASSERT_GE(ours->samples.size(), input.size());
    for (int c = 0; c < f.channels; ++c) {
      const auto a = test::Align(test::Channel(input, f.channels, c),
                                 test::Channel(ours->samples, f.channels, c), MinLag(f), MaxLag(f));
      EXPECT_GT(a.correlation, Threshold(f)) << "our decoder, channel " << c << " lag " << a.lag;
    }
  }
}

// Input cut at odd places gives the same stream as input given whole: samples carry over.
TEST(Catalogue, EncodersCarryPartialBlocksAcrossCalls) {
  for (const OfferedFormat& entry : FormatCatalogue()) {
    const WaveFormat& f = entry.format;
    SCOPED_TRACE(CodecName(entry));
    const std::vector<int16_t> input = test::SpeechLike(kFrames, f.channels);
    const std::vector<uint8_t> whole = EncodeAll(f, input);
    auto encoder = MakeEncoder(f);
    ASSERT_TRUE(encoder);
    std::vector<uint8_t> pieces;
    size_t at = 0;
    for (size_t step = 7; at < input.size(); step = step * 3 % 997 + 1) {
      const size_t n = std::min(step * f.channels, input.size() - at);
      encoder->Encode(std::span(input).subspan(at, n), pieces);
      at += n;
    }
    encoder->Flush(pieces);
    EXPECT_EQ(pieces, whole);
    if (f.blockAlign > 1) {
      EXPECT_EQ(whole.size() % f.blockAlign, 0u);
    }
  }
}

// Largest difference between two decodings, and their correlation.
struct Agreement {
  int maxDifference = 0;
  double correlation = 0;
};
Agreement Compare(std::span<const int16_t> a, std::span<const int16_t> b) {
  Agreement r;
  EXPECT_EQ(a.size(), b.size());
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) r.maxDifference = std::max(r.maxDifference, std::abs(a[i] - b[i]));
  r.correlation = test::Align(a.first(n), b.first(n), 0, 0).correlation;
  return r;
}

// Our ADPCM streams decode in ffmpeg as in our decoder, and ffmpeg's ADPCM streams decode in
// ours as in ffmpeg. Microsoft ADPCM agrees sample for sample. ffmpeg computes the IMA step
// as ((2n+1) * step) >> 3 where the IMA reference adds step>>3, step>>2, step>>1 and step, so
// the two drift apart by a few units within a block (and meet again at the next header).
TEST(Adpcm, DecodersAgreeWithAnIndependentDecoder) {
  TempFolder dir;
  struct Case {
    uint16_t tag;
    const char* ffmpegCodec;
    int maxDifference;
  } cases[] = {{kTagImaAdpcm, "adpcm_ima_wav", 128}, {kTagMsAdpcm, "adpcm_ms", 0}};
  for (const Case& c : cases) {
    for (uint16_t channels : {1, 2}) {
      SCOPED_TRACE(std::string(c.ffmpegCodec) + " channels " + std::to_string(channels));
      const std::vector<int16_t> input = test::SpeechLike(kFrames, channels, 20000);
      const WaveFormat format = test::Catalogued(c.tag, channels);

      const auto ourFile = dir / "ours.wav";
      const std::vector<uint8_t> ours = test::WaveFileBytes(format, EncodeAll(format, input));
      test::WriteBytes(ourFile, ours);
      const auto ourDecode = DecodeToPcm16(ours);
      ASSERT_TRUE(ourDecode);
      Agreement a = Compare(test::FfmpegDecode(ourFile, channels), ourDecode->samples);
      EXPECT_LE(a.maxDifference, c.maxDifference);
      EXPECT_GT(a.correlation, 0.9999);

      const auto theirFile = dir / "theirs.wav";
      ASSERT_TRUE(test::FfmpegEncode(input, channels, c.ffmpegCodec, theirFile));
      const auto decoded = DecodeToPcm16(test::ReadBytes(theirFile));
      ASSERT_TRUE(decoded);
      a = Compare(test::FfmpegDecode(theirFile, channels), decoded->samples);
      EXPECT_LE(a.maxDifference, c.maxDifference);
      EXPECT_GT(a.correlation, 0.9999);
    }
  }
}

// A stored recording ends with its 200-byte tail, and a recording whose header still
// announces more than it holds ends early: only the data chunk's real bytes are audio.
TEST(DecodeToPcm16, TakesTheDataChunkOnly) {
  const std::vector<uint8_t> data(16000 + 1, 0xD5);  // A-law silence and half a frame
  std::vector<uint8_t> stored = test::WaveFileBytes(G711Format(kTagAlaw, 2), data);
  stored.insert(stored.end(), 200, 'I');
  auto audio = DecodeToPcm16(stored);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->Frames(), 8000u);
  for (int16_t s : audio->samples) ASSERT_EQ(s, 8);

  std::vector<uint8_t> announcing = BuildWaveHeader(G711Format(kTagAlaw, 2), 128000);
  announcing.insert(announcing.end(), 3000, 0xD5);
  audio = DecodeToPcm16(announcing);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->Frames(), 1500u);
}

TEST(Catalogue, DecodersRefuseFormatsTheyCannotRead) {
  EXPECT_FALSE(MakeDecoder(WaveFormat{0x22, 1, 8000, 1067, 32, 1, {}}));  // TrueSpeech
  EXPECT_FALSE(MakeDecoder(PcmFormat(3, 8000, 16)));
  EXPECT_FALSE(MakeEncoder(WaveFormat{kTagGsm610, 2, 8000, 3250, 130, 0, {}}));
  EXPECT_FALSE(MakeEncoder(WaveFormat{kTagImaAdpcm, 1, 8000, 4055, 3, 4, {}}));
  EXPECT_FALSE(DecodeToPcm16(std::vector<uint8_t>(100, 0)));
}

}  // namespace
}  // namespace vl::audio
