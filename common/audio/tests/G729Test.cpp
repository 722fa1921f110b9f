#include "common/audio/G729.h"

#include <gtest/gtest.h>

extern "C" {
#include <bcg729/encoder.h>
}

#include "common/audio/DecodeToPcm16.h"
#include "common/audio/tests/AudioTestSupport.h"

namespace vl::audio {
namespace {

using test::TempFolder;

// One direction coded by bcg729's encoder: 10-byte frames.
std::vector<uint8_t> EncodeG729(std::span<const int16_t> samples) {
  bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(0);
  std::vector<uint8_t> out;
  for (size_t at = 0; at + kG729FrameSamples <= samples.size(); at += kG729FrameSamples) {
    uint8_t frame[kG729FrameBytes];
    uint8_t length = 0;
    bcg729Encoder(encoder, samples.data() + at, frame, &length);
    EXPECT_EQ(length, kG729FrameBytes);
    out.insert(out.end(), frame, frame + length);
  }
  closeBcg729EncoderChannel(encoder);
  return out;
}

// The IP recording's layout: 46-byte header of tag 131, then the two directions byte by byte.
std::vector<uint8_t> IpRecording(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const WaveFormat g729{kTagG729, 2, 8000, 2000, 0, 1, {}};
  std::vector<uint8_t> data;
  for (size_t i = 0; i < a.size(); ++i) {
    data.push_back(a[i]);
    data.push_back(b[i]);
  }
  return test::WaveFileBytes(g729, data);
}

TEST(G729, DecodesBothDirectionsOfAnIpRecording) {
  const size_t frames = 8000 * 2;
  const std::vector<int16_t> voices = test::SpeechLike(frames, 2);
  const std::vector<int16_t> near = test::Channel(voices, 2, 0), far = test::Channel(voices, 2, 1);
  const std::vector<uint8_t> nearCoded = EncodeG729(near), farCoded = EncodeG729(far);
  std::vector<uint8_t> file = IpRecording(nearCoded, farCoded);
  ASSERT_EQ(file.size(), 46u + 2000 * 2);  // 2000 bytes a second, both directions
  file.push_back(0x5A);  // a stray byte behind the last whole frame pair is left out

  const auto audio = DecodeToPcm16(file);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->channels, 2);
  ASSERT_EQ(audio->Frames(), frames);
  for (int c = 0; c < 2; ++c) {
    const std::vector<int16_t> decoded = test::Channel(audio->samples, 2, c);
    const auto own = test::Align(c == 0 ? near : far, decoded, 0, 200);
    const auto other = test::Align(c == 0 ? far : near, decoded, own.lag, own.lag);
    EXPECT_GT(own.correlation, 0.8) << "direction " << c;
    EXPECT_LT(std::abs(other.correlation), 0.3) << "direction " << c;
  }

  // ffmpeg's G.729 decoder, fed one direction alone, hears what ours does.
  TempFolder dir;
  test::WriteBytes(dir / "far.g729", farCoded);
  const std::vector<int16_t> theirs = test::FfmpegDecode(dir / "far.g729", 1, "-f g729");
  ASSERT_FALSE(theirs.empty());
  const auto a = test::Align(theirs, test::Channel(audio->samples, 2, 1), 0, 0);
  EXPECT_GT(a.correlation, 0.95);
}

TEST(G729, DeinterleavesByteByByte) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  const auto split = Deinterleave(bytes, 2);
  EXPECT_EQ(split[0], (std::vector<uint8_t>{1, 3, 5}));
  EXPECT_EQ(split[1], (std::vector<uint8_t>{2, 4}));
}

}  // namespace
}  // namespace vl::audio
