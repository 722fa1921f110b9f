#include "common/audio/FormatCatalogue.h"

#include <gtest/gtest.h>

#include "common/audio/Mp3.h"
#include "common/audio/tests/AudioTestSupport.h"

namespace vl::audio {
namespace {

std::vector<uint8_t> Hex(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// The headers the Windows codecs give for 8000 Hz, byte for byte.
TEST(FormatCatalogue, HeadersCarryTheUsualCodecValues) {
  struct Case {
    uint16_t tag, channels;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {kTagImaAdpcm, 1, Hex({0x11, 0, 1, 0, 0x40, 0x1F, 0, 0, 0xD7, 0x0F, 0, 0, 0, 1, 4, 0, 2, 0,
                             0xF9, 1})},
      {kTagImaAdpcm, 2, Hex({0x11, 0, 2, 0, 0x40, 0x1F, 0, 0, 0xAE, 0x1F, 0, 0, 0, 2, 4, 0, 2, 0,
                             0xF9, 1})},
      {kTagMsAdpcm, 1, Hex({2, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0x10, 0, 0, 0, 1, 4, 0, 32, 0,
                            0xF4, 1, 7, 0, 0, 1, 0, 0, 0, 2, 0, 0xFF, 0, 0, 0, 0, 0xC0, 0, 0x40, 0,
                            0xF0, 0, 0, 0, 0xCC, 1, 0x30, 0xFF, 0x88, 1, 0x18, 0xFF})},
      {kTagGsm610, 1, Hex({0x31, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x59, 6, 0, 0, 65, 0, 0, 0, 2, 0,
                           0x40, 1})},
      {kTagAlaw, 2, Hex({6, 0, 2, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 8, 0, 0, 0})},
      {kTagMulaw, 1, Hex({7, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 0, 0})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SerializeWaveFormat(test::Catalogued(c.tag, c.channels)), c.bytes) << c.tag;

  // MPEG Layer-3, 16 kbit/s mono: id 1, padding off, 144-byte frames, 1 frame, delay 1393.
  EXPECT_EQ(SerializeWaveFormat(Mp3WaveFormat(1, 8000, 16)),
            Hex({0x55, 0, 1, 0, 0x40, 0x1F, 0, 0, 0xD0, 7, 0, 0, 1, 0, 0, 0, 12, 0, 1, 0, 2, 0, 0,
                 0, 144, 0, 1, 0, 0x71, 5}));
}

TEST(FormatCatalogue, NamesAreTagNameAndDescription) {
  const OfferedFormat& gsm = FormatCatalogue()[12];
  EXPECT_EQ(CodecName(gsm), "GSM 6.10 (8,000 кГц; Моно)");
  for (const OfferedFormat& e : FormatCatalogue()) {
    EXPECT_FALSE(e.description.empty());
    EXPECT_EQ(e.format.samplesPerSec, 8000u);
  }
}

TEST(FormatCatalogue, OffersPerFamilyByRateAndByteRate) {
  auto tags = [](RecordingFamily family) {
    std::vector<std::pair<uint16_t, uint32_t>> out;
    for (const OfferedFormat& e : OfferedFormats(family))
      out.emplace_back(e.format.formatTag, e.format.avgBytesPerSec);
    return out;
  };
  // Below 8000 B/s for QT recordings: no PCM or G.711, every MP3.
  const std::vector<std::pair<uint16_t, uint32_t>> qt = {
      {kTagImaAdpcm, 4055}, {kTagMsAdpcm, 4096},    {kTagGsm610, 1625},
      {kTagMpegLayer3, 1000}, {kTagMpegLayer3, 2000}, {kTagMpegLayer3, 2000},
      {kTagMpegLayer3, 3000}, {kTagMpegLayer3, 3000}, {kTagMpegLayer3, 4000},
      {kTagMpegLayer3, 4000}};
  EXPECT_EQ(tags(RecordingFamily::Qt), qt);
  // Below 16000 B/s for the others, MP3 up to 4000 B/s.
  const std::vector<std::pair<uint16_t, uint32_t>> other = {
      {kTagPcm, 8000},        {kTagAlaw, 8000},       {kTagMulaw, 8000},
      {kTagImaAdpcm, 4055},   {kTagImaAdpcm, 8110},   {kTagMsAdpcm, 4096},
      {kTagMsAdpcm, 8192},    {kTagGsm610, 1625},     {kTagMpegLayer3, 1000},
      {kTagMpegLayer3, 2000}, {kTagMpegLayer3, 2000}, {kTagMpegLayer3, 3000},
      {kTagMpegLayer3, 3000}, {kTagMpegLayer3, 4000}, {kTagMpegLayer3, 4000}};
  EXPECT_EQ(tags(RecordingFamily::Other), other);
}

TEST(FormatCatalogue, LoginReplySendsFortyAtMostWithoutRepeats) {
  const OfferedFormat base = FormatCatalogue()[8];
  std::vector<OfferedFormat> list;
  // Same tag, rate and channels with another block align: only the first goes.
  OfferedFormat first = base, sameNumbers = base;
  sameNumbers.format.blockAlign = 512;
  list = {first, sameNumbers};
  EXPECT_EQ(LoginReplyFormats(list).size(), 1u);

  // A zero byte rate is skipped; an empty description ends the list.
  OfferedFormat zeroRate = base, unnamed = base, after = base;
  zeroRate.format.avgBytesPerSec = 0;
  unnamed.description.clear();
  unnamed.format.avgBytesPerSec = 1;
  after.format.avgBytesPerSec = 2;
  list = {zeroRate, first, unnamed, after};
  const auto sent = LoginReplyFormats(list);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].format, first.format);

  // 45 distinct formats: the first 40 go.
  list.clear();
  for (uint32_t i = 0; i < 45; ++i) {
    OfferedFormat e = base;
    e.format.avgBytesPerSec = 1000 + i;
    list.push_back(e);
  }
  const auto forty = LoginReplyFormats(list);
  ASSERT_EQ(forty.size(), 40u);
  EXPECT_EQ(forty.back().format.avgBytesPerSec, 1039u);
  EXPECT_TRUE(LoginReplyFormats({}).empty());
}

TEST(FormatCatalogue, ChoosesTheStorageFormatForAHeldFormat) {
  // The family's own tag is kept as held, numbers and all.
  WaveFormat oddPcm = PcmFormat(2, 11025, 16);
  auto choice = ChooseStorageFormat(RecordingFamily::Qt, oddPcm);
  EXPECT_TRUE(choice.matched);
  EXPECT_EQ(choice.format, oddPcm);
  EXPECT_TRUE(StoredAsRecorded(RecordingFamily::Qt, choice.format));

  // A held format with the numbers of an entry but its own codec bytes takes the entry's.
  WaveFormat held = test::Catalogued(kTagMsAdpcm, 2);
  held.extra = {1, 2, 3};
  choice = ChooseStorageFormat(RecordingFamily::Other, held);
  EXPECT_TRUE(choice.matched);
  EXPECT_EQ(choice.format, test::Catalogued(kTagMsAdpcm, 2));
  EXPECT_FALSE(StoredAsRecorded(RecordingFamily::Other, choice.format));

  // Outside the catalogue (TrueSpeech; IMA at 11025 Hz): the recorded format, with a reason.
  for (const WaveFormat& f : {WaveFormat{0x22, 1, 8000, 1067, 32, 1, {}},
                              WaveFormat{kTagImaAdpcm, 1, 11025, 5588, 256, 4, {}}}) {
    choice = ChooseStorageFormat(RecordingFamily::Other, f);
    EXPECT_FALSE(choice.matched);
    EXPECT_EQ(choice.format, RecordedFormat(RecordingFamily::Other));
    EXPECT_NE(choice.reason.find("не поддерживается"), std::string::npos);
  }
  choice = ChooseStorageFormat(RecordingFamily::Qt, WaveFormat{0x22, 1, 8000, 1067, 32, 1, {}});
  EXPECT_EQ(choice.format, PcmFormat(1, 8000, 8));
}

}  // namespace
}  // namespace vl::audio
