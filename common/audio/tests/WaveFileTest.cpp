#include "common/WavHeader.h"

#include <gtest/gtest.h>

#include "common/ByteCoding.h"
#include "common/audio/FormatCatalogue.h"
#include "common/audio/tests/AudioTestSupport.h"

namespace vl::audio {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

void Append(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

TEST(WaveFormat, SerializesEighteenBytesAndCodecBytesAndReadsThemBack) {
  for (const OfferedFormat& entry : FormatCatalogue()) {
    const std::vector<uint8_t> bytes = SerializeWaveFormat(entry.format);
    ASSERT_EQ(bytes.size(), 18 + entry.format.extra.size());
    EXPECT_EQ(DecodeLe16(&bytes[16]), entry.format.extra.size());
    const FormatResult<WaveFormat> read = ParseWaveFormat(bytes);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, entry.format) << CodecName(entry);
  }
}

TEST(WaveFormat, ReadsTheSixteenByteLayoutAndRefusesShortOrLyingInput) {
  const std::vector<uint8_t> pcm16 = Bytes({1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0});
  const auto f = ParseWaveFormat(pcm16);
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, PcmFormat(1, 8000, 8));

  EXPECT_FALSE(ParseWaveFormat(std::span(pcm16).first(15)));
  std::vector<uint8_t> lying = SerializeWaveFormat(test::Catalogued(kTagImaAdpcm, 1));  // IMA, 2 extra
  lying[16] = 200;  // announces more codec bytes than follow
  EXPECT_FALSE(ParseWaveFormat(lying));

  // The settings file keeps the codec bytes apart, counted by its own field.
  const auto parts = WaveFormatFromParts(std::span(lying).first(18), std::span(lying).subspan(18));
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->extra.size(), 2u);
  EXPECT_EQ(parts->HeaderExtraSize(), 200);
  EXPECT_EQ(SerializeWaveFormat(*parts), lying);  // written back as read
}

TEST(WaveLayout, FindsFmtAndDataPastOtherChunksAndClampsTheDataSize) {
  std::vector<uint8_t> file;
  Append(file, "RIFF");
  PutLe32(file, 0);
  Append(file, "WAVE");
  Append(file, "LIST");
  PutLe32(file, 3);  // odd size: one pad byte follows
  Append(file, "abc");
  file.push_back(0);
  const std::vector<uint8_t> fmt = SerializeWaveFormat(G711Format(kTagAlaw, 2));
  Append(file, "fmt ");
  PutLe32(file, static_cast<uint32_t>(fmt.size()));
  file.insert(file.end(), fmt.begin(), fmt.end());
  Append(file, "data");
  PutLe32(file, 128000);  // the creation header of an A-law recorder: eight seconds announced
  const size_t dataOffset = file.size();
  file.resize(file.size() + 5000, 0xD5);

  const auto layout = ParseWaveLayout(file);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->format, G711Format(kTagAlaw, 2));
  EXPECT_EQ(layout->dataOffset, dataOffset);
  EXPECT_EQ(layout->declaredDataSize, 128000u);
  EXPECT_EQ(layout->dataSize, 5000u);

  // Only the head of a large file is needed.
  const auto fromHead = ParseWaveLayout(std::span(file).first(dataOffset), 1'000'000);
  ASSERT_TRUE(fromHead);
  EXPECT_EQ(fromHead->dataSize, 128000u);
}

TEST(WaveLayout, RefusesFilesWithoutTheChunksItNeeds) {
  const std::vector<uint8_t> good = BuildWaveHeader(PcmFormat(1, 8000, 8), 0);
  ASSERT_TRUE(ParseWaveLayout(good));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not RIFF", [&] { auto b = good; b[0] = 'X'; return b; }()},
      {"not WAVE", [&] { auto b = good; b[8] = 'X'; return b; }()},
      {"no data chunk", std::vector<uint8_t>(good.begin(), good.end() - 8)},
      {"fmt larger than the file", [&] { auto b = good; b[16] = 0xFF; return b; }()},
      {"data before fmt",
       [&] {
         std::vector<uint8_t> b;
         Append(b, "RIFFxxxxWAVEdata");
         PutLe32(b, 0);
         return b;
       }()},
  };
  for (const Case& c : cases) EXPECT_FALSE(ParseWaveLayout(c.bytes)) << c.what;
}

TEST(WaveLayout, HeadersCarryTheSizesOfTheirLayouts) {
  const WaveFormat ima = test::Catalogued(kTagImaAdpcm, 1);
  const std::vector<uint8_t> stored = BuildWaveHeader(ima, 1000);
  ASSERT_EQ(stored.size(), 48u);  // fmt of 20 bytes
  EXPECT_EQ(DecodeLe32(stored.data() + 4), 20u + 1000 + 20);
  EXPECT_EQ(DecodeLe32(stored.data() + 16), 20u);
  EXPECT_EQ(DecodeLe32(stored.data() + DataSizeOffset(stored)), 1000u);

  const std::vector<uint8_t> alaw = BuildWaveHeader(G711Format(kTagAlaw, 2), 16000);
  EXPECT_EQ(alaw.size(), 46u);

  const std::vector<uint8_t> piece = BuildShortWaveHeader(G711Format(kTagAlaw, 2), 48000);
  const std::vector<uint8_t> expected = [] {
    std::vector<uint8_t> b;
    Append(b, "RIFF");
    PutLe32(b, 48036);
    Append(b, "WAVEfmt ");
    PutLe32(b, 16);
    b.insert(b.end(), {6, 0, 2, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 8, 0});
    Append(b, "data");
    PutLe32(b, 48000);
    return b;
  }();
  EXPECT_EQ(piece, expected);
}

}  // namespace
}  // namespace vl::audio
