#include "common/WavHeader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/tests/TestBytes.h"

namespace vl {
namespace {

using test::Bytes;
using test::Text;

TEST(WavHeader, PcmGoldenBytes) {
  EXPECT_EQ(Text(BuildPcmHeader(8000)),
            std::string("RIFF\x64\x1F\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                        "\x40\x1F\x00\x00\x40\x1F\x00\x00\x01\x00\x08\x00"
                        "data\x40\x1F\x00\x00",
                        44));
}

TEST(WavHeader, StereoGoldenBytes) {
  // The creation header of the A-law families announces eight seconds.
  EXPECT_EQ(Text(BuildStereoHeader(kTagAlaw, kStereoCreationDataSize)),
            std::string("RIFF\x26\xF4\x01\x00WAVEfmt \x12\x00\x00\x00\x06\x00\x02\x00"
                        "\x40\x1F\x00\x00\x80\x3E\x00\x00\x02\x00\x08\x00\x00\x00"
                        "data\x00\xF4\x01\x00",
                        46));
  EXPECT_EQ(Text(BuildStereoHeader(kTagG729, 0)),
            std::string("RIFF\x26\x00\x00\x00WAVEfmt \x12\x00\x00\x00\x83\x00\x02\x00"
                        "\x40\x1F\x00\x00\xD0\x07\x00\x00\x00\x00\x01\x00\x00\x00"
                        "data\x00\x00\x00\x00",
                        46));
  auto mulaw = BuildStereoHeader(kTagMulaw, 16000);
  EXPECT_EQ(mulaw[20], 7);
  EXPECT_EQ(mulaw[28], 0x80);
}

TEST(WavHeader, RiffSizeNeverWraps) {
  auto h = ParseRecordingHeader(BuildPcmHeader(0xFFFFFFF0u));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->riffSize, 0xFFFFFFFFu);
  EXPECT_EQ(h->dataSize, 0xFFFFFFF0u);
  // Stored recordings carry the whole fmt chunk and the same rule.
  const WaveFormat withCodecBytes{kTagImaAdpcm, 1, 8000, 4055, 256, 4, {0xF9, 0x01}};
  auto stored = ParseWaveLayout(BuildWaveHeader(withCodecBytes, 0xFFFFFFF0u), 0xFFFFFFFFu);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->riffSize, 0xFFFFFFFFu);
  EXPECT_EQ(stored->declaredDataSize, 0xFFFFFFF0u);
  EXPECT_EQ(stored->format, withCodecBytes);
}

// A recording header is a stored one's short form: the same fields in the same places.
TEST(WavHeader, RecordingHeadersAreTheGeneralHeadersOfTheRecordedFormats) {
  EXPECT_EQ(BuildPcmHeader(77), BuildShortWaveHeader(QtRecordingFormat(), 77));
  EXPECT_EQ(BuildStereoHeader(kTagAlaw, 77), BuildWaveHeader(OtherRecordingFormat(), 77));
  EXPECT_EQ(BuildStereoHeader(kTagPcm, 77), BuildStereoHeader(kTagAlaw, 77));  // built as A-law
  auto layout = ParseWaveLayout(BuildStereoHeader(kTagG729, 10), 46 + 10);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->format, G729Format());
  EXPECT_EQ(layout->dataOffset, kStereoHeaderSize);
}

TEST(WavHeader, ParsesBothVariants) {
  auto a = ParseRecordingHeader(BuildPcmHeader(123));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->headerSize, 44u);
  EXPECT_EQ(a->format.formatTag, 1);
  EXPECT_EQ(a->format.channels, 1);
  EXPECT_EQ(a->dataSize, 123u);
  EXPECT_EQ(a->riffSize, 159u);
  auto b = ParseRecordingHeader(BuildStereoHeader(kTagG729, 4000));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->headerSize, 46u);
  EXPECT_EQ(b->format.formatTag, 131);
  EXPECT_EQ(b->format.avgBytesPerSec, 2000u);
  EXPECT_EQ(b->format.blockAlign, 0);
  EXPECT_EQ(b->dataSize, 4000u);
}

TEST(WavHeader, RefusesShortAndForeignHeaders) {
  auto pcm = Text(BuildPcmHeader(1));
  auto stereo = Text(BuildStereoHeader(kTagAlaw, 1));
  EXPECT_FALSE(ParseRecordingHeader(Bytes(pcm.substr(0, 43))));
  EXPECT_FALSE(ParseRecordingHeader(Bytes(stereo.substr(0, 45))));
  std::string bad = pcm;
  bad[8] = 'X';  // not WAVE
  EXPECT_FALSE(ParseRecordingHeader(Bytes(bad)));
  bad = pcm;
  bad[16] = 20;  // a fmt chunk of another size
  EXPECT_FALSE(ParseRecordingHeader(Bytes(bad)));
  bad = stereo;
  bad[36] = 2;  // extra format bytes that are not there
  EXPECT_FALSE(ParseRecordingHeader(Bytes(bad)));
  bad = stereo;
  bad[38] = 'D';
  EXPECT_FALSE(ParseRecordingHeader(Bytes(bad)));
  // A 17-byte fmt chunk, padded, also puts "data" at 38: still not a recording's layout.
  bad = stereo;
  bad[16] = 17;
  EXPECT_TRUE(ParseWaveLayout(Bytes(bad)));
  auto refused = ParseRecordingHeader(Bytes(bad));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("44- or 46-byte"), std::string::npos) << refused.error();
}

// sox reads the files as the recordings are written: header, then the audio so far.
TEST(WavHeader, SoxReadsTheRecordings) {
  if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("vl_wav_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  struct Case {
    std::string header;
    std::size_t dataSize;
    const char* expected;  // rate, channels, samples
  } cases[] = {
      {Text(BuildPcmHeader(8000)), 8000, "8000 1 8000"},
      {Text(BuildStereoHeader(kTagAlaw, 32000)), 32000, "8000 2 16000"},
      {Text(BuildStereoHeader(kTagMulaw, 16000)), 16000, "8000 2 8000"},
  };
  for (const auto& c : cases) {
    auto file = dir / "rec.wav";
    std::ofstream(file, std::ios::binary) << c.header << std::string(c.dataSize, '\x55');
    std::string cmd = "soxi -r '" + file.string() + "' && soxi -c '" + file.string() +
                      "' && soxi -s '" + file.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[64];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(pclose(p), 0);
    for (char& ch : out)
      if (ch == '\n') ch = ' ';
    EXPECT_EQ(out, std::string(c.expected) + " ");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vl
