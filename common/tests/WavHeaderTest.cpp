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
  EXPECT_EQ(Text(BuildStereoHeader(WavFormatTag::ALaw, kStereoCreationDataSize)),
            std::string("RIFF\x26\xF4\x01\x00WAVEfmt \x12\x00\x00\x00\x06\x00\x02\x00"
                        "\x40\x1F\x00\x00\x80\x3E\x00\x00\x02\x00\x08\x00\x00\x00"
                        "data\x00\xF4\x01\x00",
                        46));
  EXPECT_EQ(Text(BuildStereoHeader(WavFormatTag::G729, 0)),
            std::string("RIFF\x26\x00\x00\x00WAVEfmt \x12\x00\x00\x00\x83\x00\x02\x00"
                        "\x40\x1F\x00\x00\xD0\x07\x00\x00\x00\x00\x01\x00\x00\x00"
                        "data\x00\x00\x00\x00",
                        46));
  auto mulaw = BuildStereoHeader(WavFormatTag::MuLaw, 16000);
  EXPECT_EQ(mulaw[20], 7);
  EXPECT_EQ(mulaw[28], 0x80);
}

TEST(WavHeader, RiffSizeNeverWraps) {
  auto h = ParseRecordingHeader(BuildPcmHeader(0xFFFFFFF0u));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->riffSize, 0xFFFFFFFFu);
  EXPECT_EQ(h->dataSize, 0xFFFFFFF0u);
}

TEST(WavHeader, ParsesBothVariants) {
  auto a = ParseRecordingHeader(BuildPcmHeader(123));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->headerSize, 44u);
  EXPECT_EQ(a->formatTag, 1);
  EXPECT_EQ(a->channels, 1);
  EXPECT_EQ(a->dataSize, 123u);
  EXPECT_EQ(a->riffSize, 159u);
  auto b = ParseRecordingHeader(BuildStereoHeader(WavFormatTag::G729, 4000));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->headerSize, 46u);
  EXPECT_EQ(b->formatTag, 131);
  EXPECT_EQ(b->bytesPerSecond, 2000u);
  EXPECT_EQ(b->blockAlign, 0);
  EXPECT_EQ(b->dataSize, 4000u);
}

TEST(WavHeader, RefusesShortAndForeignHeaders) {
  auto pcm = Text(BuildPcmHeader(1));
  auto stereo = Text(BuildStereoHeader(WavFormatTag::ALaw, 1));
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
      {Text(BuildStereoHeader(WavFormatTag::ALaw, 32000)), 32000, "8000 2 16000"},
      {Text(BuildStereoHeader(WavFormatTag::MuLaw, 16000)), 16000, "8000 2 8000"},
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
