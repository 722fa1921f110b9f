#include "common/audio/Mp3.h"

#include <gtest/gtest.h>

#include "common/audio/G711.h"
#include "common/audio/tests/AudioTestSupport.h"

namespace vl::audio {
namespace {

using test::TempFolder;

constexpr size_t kMp3FrameSamples = 576;  // MPEG 2.5 at 8000 Hz
constexpr size_t kMp3FrameBytes = 144;    // at 16 kbit/s
// The encoder starts 576 samples late and the decoder adds 529; no tag tells decoders to skip
// them, since a Xing/Info frame does not fit a 144-byte frame.
constexpr size_t kCodecDelay = 1105;

TEST(Mp3, TagHasTheFixedId3v23Bytes) {
  std::vector<uint8_t> expected = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0};
  auto frame = [&](const char* id, uint8_t size, std::string text) {
    expected.insert(expected.end(), id, id + 4);
    expected.insert(expected.end(), {0, 0, 0, size, 0, 0, 0});  // size, flags, encoding 0
    text.resize(size - 1, '\0');
    expected.insert(expected.end(), text.begin(), text.end());
  };
  frame("TCON", 12, "");
  frame("TRCK", 2, "1");
  frame("TALB", 17, "");
  frame("TYER", 5, "");
  frame("TIT2", 15, "");
  frame("TPE1", 17, "");
  ASSERT_EQ(expected.size(), kId3TagSize);
  const auto tag = Id3Tag();
  EXPECT_EQ(std::vector<uint8_t>(tag.begin(), tag.end()), expected);
}

struct Probe {
  int channels = 0;
  int rate = 0;
};

Probe FfprobeStream(const std::filesystem::path& file) {
  const auto out = file.string() + ".probe";
  Probe p;
  if (test::Run("ffprobe -v error -select_streams a:0 -show_entries stream=channels,sample_rate "
                "-of default=noprint_wrappers=1 " + test::Quote(file) + " > " + test::Quote(out)) != 0)
    return p;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("channels=", 0) == 0) p.channels = std::stoi(line.substr(9));
    if (line.rfind("sample_rate=", 0) == 0) p.rate = std::stoi(line.substr(12));
  }
  return p;
}

// A recording as it is stored: the audio, then the 200-byte call-information tail.
std::vector<uint8_t> StoredRecording(const WaveFormat& format, std::span<const uint8_t> data) {
  std::vector<uint8_t> file = test::WaveFileBytes(format, data);
  std::string tail(200, ' ');
  tail.replace(0, 4, "INUM");
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

TEST(Mp3, RecordingsBecomeMp3FilesOfTheirLengthAndChannels) {
  TempFolder dir;
  struct Case {
    const char* what;
    int channels;
    size_t frames;  // not a whole number of MP3 frames nor of 32000-byte blocks
  } cases[] = {{"QT recording, PCM 8-bit mono", 1, 8000 * 4 + 500},
               {"QB recording, A-law stereo", 2, 8000 * 2 + 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int16_t> input = test::SpeechLike(c.frames, c.channels);
    std::vector<uint8_t> data;
    WaveFormat format;
    if (c.channels == 1) {
      format = PcmFormat(1, 8000, 8);
      for (int16_t s : input) data.push_back(static_cast<uint8_t>((s >> 8) + 128));
    } else {
      format = G711Format(kTagAlaw, 2);
      for (int16_t s : input) data.push_back(LinearToAlaw(s));
    }
    const auto mp3 = WaveToMp3(StoredRecording(format, data));
    ASSERT_TRUE(mp3);
    ASSERT_GT(mp3->size(), kId3TagSize);
    const auto tag = Id3Tag();
    EXPECT_TRUE(std::equal(tag.begin(), tag.end(), mp3->begin()));

    const auto path = dir / "call.mp3";
    test::WriteBytes(path, *mp3);
    const Probe probe = FfprobeStream(path);
    EXPECT_EQ(probe.channels, c.channels);
    EXPECT_EQ(probe.rate, 8000);
    const std::vector<int16_t> decoded = test::FfmpegDecode(path, c.channels);
    const size_t decodedFrames = decoded.size() / c.channels;
    // The whole recording, its last short block too, and no more than the padding of the
    // last frame: its tail is not audio.
    ASSERT_GE(decodedFrames, c.frames + kCodecDelay);
    EXPECT_LT(decodedFrames - (c.frames + kCodecDelay), kMp3FrameSamples);
    // Every byte the encoder produced, frame after frame: nothing trimmed.
    EXPECT_EQ(mp3->size() - kId3TagSize, decodedFrames / kMp3FrameSamples * kMp3FrameBytes);
    for (int ch = 0; ch < c.channels; ++ch) {
      const auto a = test::Align(test::Channel(input, c.channels, ch),
                                 test::Channel(decoded, c.channels, ch), kCodecDelay - 50,
                                 kCodecDelay + 50);
      EXPECT_GT(a.correlation, 0.9) << "channel " << ch << " lag " << a.lag;
    }
  }
}

TEST(Mp3, ConvertsAFileIntoTheOutputFolder) {
  TempFolder dir;
  const std::vector<int16_t> input = test::SpeechLike(8000, 1);
  std::vector<uint8_t> data;
  for (int16_t s : input) data.push_back(static_cast<uint8_t>((s >> 8) + 128));
  test::WriteBytes(dir / "02150304.wav", test::WaveFileBytes(PcmFormat(1, 8000, 8), data));
  std::filesystem::create_directory(dir / "res");

  const auto out = ConvertToMp3(dir / "02150304.wav", dir / "res");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, dir / "res" / "02150304.mp3");
  EXPECT_GT(std::filesystem::file_size(*out), kId3TagSize);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "res"),
                          std::filesystem::directory_iterator{}),
            1);

  EXPECT_FALSE(ConvertToMp3(dir / "missing.wav", dir / "res"));
  test::WriteBytes(dir / "junk.wav", std::vector<uint8_t>(500, 7));
  EXPECT_FALSE(ConvertToMp3(dir / "junk.wav", dir / "res"));
  EXPECT_FALSE(ConvertToMp3(dir / "02150304.wav", dir / "no-such-folder"));
  EXPECT_FALSE(std::filesystem::exists(dir / "res" / "junk.mp3"));
}

}  // namespace
}  // namespace vl::audio
