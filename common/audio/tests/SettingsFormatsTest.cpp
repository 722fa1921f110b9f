#include "common/audio/SettingsFormats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/ByteCoding.h"
#include "tests/support/TempDir.h"

namespace vl::audio {
namespace {

std::vector<uint8_t> Le16(std::uint16_t v) {
  std::vector<uint8_t> out;
  PutLe16(out, v);
  return out;
}

// The formats existing installations keep for these codecs, written out from their numbers.
WaveFormat StoredIma() { return {0x11, 1, 8000, 4055, 256, 4, Le16(505)}; }
WaveFormat StoredMsAdpcm() {
  std::vector<uint8_t> extra = Le16(500);
  PutLe16(extra, 7);
  for (auto [a, b] : {std::pair{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208},
                      {392, -232}}) {
    PutLe16(extra, static_cast<uint16_t>(a));
    PutLe16(extra, static_cast<uint16_t>(b));
  }
  return {2, 1, 8000, 4096, 256, 4, extra};
}
WaveFormat StoredGsm() { return {0x31, 1, 8000, 1625, 65, 0, Le16(320)}; }
// TrueSpeech: a codec Windows had and this system does not.
WaveFormat StoredTrueSpeech() {
  return {0x22, 1, 8000, 1067, 32, 1, std::vector<uint8_t>(32, 1)};
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

UsersAndSettingsFile WithFormats(WaveFormat qt, WaveFormat other) {
  UsersAndSettingsFile f;
  f.Users.push_back({"Administrator", "", "", "", true, true, true, true});
  f.QtFileFormat = std::move(qt);
  f.OtherFileFormat = std::move(other);
  return f;
}

TEST(SettingsFormats, CataloguedFormatsOfExistingFilesKeepTheirBytes) {
  test::TempDir dir;
  const std::string path = (dir / "data").string();
  for (const WaveFormat& stored : {StoredIma(), StoredMsAdpcm(), StoredGsm()}) {
    SCOPED_TRACE(stored.formatTag);
    // The file as an existing installation wrote it, saved again unchanged.
    const std::string before =
        EncodeSettingsFile(WithFormats(stored, stored), kDefaultSettingsKey);
    UsersAndSettingsFile loaded = *DecodeSettingsFile(before, kDefaultSettingsKey);
    ASSERT_TRUE(SaveMatchedSettingsFile(path, loaded, kDefaultSettingsKey));
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(loaded.QtFileFormat, stored);

    const StorageFormats use = ResolveStorageFormats(loaded);
    for (const StorageFormatChoice& c : {use.qt, use.other}) {
      EXPECT_TRUE(c.matched);
      EXPECT_TRUE(c.reason.empty());
      EXPECT_EQ(SerializeWaveFormat(c.format), SerializeWaveFormat(stored));
    }
  }
}

TEST(SettingsFormats, SaveWritesTheCatalogueBytesOrTheHeldFormat) {
  // The numbers of IMA ADPCM without its codec bytes: written with the catalogue's.
  const WaveFormat bareIma{0x11, 1, 8000, 4055, 256, 4, {}};
  EXPECT_EQ(FormatToSave(RecordingFamily::Qt, bareIma), StoredIma());
  EXPECT_EQ(FormatToSave(RecordingFamily::Other, bareIma), StoredIma());

  // Outside the catalogue: back as held, byte for byte.
  EXPECT_EQ(FormatToSave(RecordingFamily::Qt, StoredTrueSpeech()), StoredTrueSpeech());
  const WaveFormat ima11k{0x11, 1, 11025, 5588, 256, 4, Le16(505)};
  EXPECT_EQ(FormatToSave(RecordingFamily::Other, ima11k), ima11k);

  // The family's own tag: its header as held, no codec bytes, whatever the catalogue says.
  const WaveFormat pcmWithExtra{1, 1, 11025, 11025, 1, 8, {'x', 'y'}};
  const std::vector<uint8_t> header = SerializeWaveFormat(pcmWithExtra);
  EXPECT_EQ(SerializeWaveFormat(FormatToSave(RecordingFamily::Qt, pcmWithExtra)),
            std::vector<uint8_t>(header.begin(), header.begin() + 18));
  EXPECT_EQ(FormatToSave(RecordingFamily::Other, OtherRecordingFormat()), OtherRecordingFormat());
  // A-law for QT recordings is a conversion: the catalogue's entry.
  EXPECT_EQ(FormatToSave(RecordingFamily::Qt, OtherRecordingFormat()), OtherRecordingFormat());
}

TEST(SettingsFormats, FormatOutsideTheCatalogueResolvesToTheFamilyDefault) {
  test::TempDir dir;
  const std::string path = (dir / "data").string();
  UsersAndSettingsFile f = WithFormats(StoredTrueSpeech(), StoredTrueSpeech());
  ASSERT_TRUE(SaveMatchedSettingsFile(path, f, kDefaultSettingsKey));
  FormatResult<UsersAndSettingsFile> loaded = LoadSettingsFile(path, kDefaultSettingsKey);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->QtFileFormat, StoredTrueSpeech());  // the choice stays in the file

  const StorageFormats use = ResolveStorageFormats(*loaded);
  EXPECT_FALSE(use.qt.matched);
  EXPECT_EQ(use.qt.format, RecordedFormat(RecordingFamily::Qt));
  EXPECT_NE(use.qt.reason.find("тег 34"), std::string::npos) << use.qt.reason;
  EXPECT_FALSE(use.other.matched);
  EXPECT_EQ(use.other.format, RecordedFormat(RecordingFamily::Other));
  EXPECT_FALSE(use.other.reason.empty());

  // An empty catalogue leaves only the families' own formats.
  const StorageFormats none =
      ResolveStorageFormats(WithFormats(StoredIma(), OtherRecordingFormat()), {});
  EXPECT_FALSE(none.qt.matched);
  EXPECT_TRUE(none.other.matched);
}

TEST(SettingsFormats, OversizedCodecBytesStillResolve) {
  // Codec bytes too many for any header still leave numbers to match by.
  const WaveFormat huge{0x31, 1, 8000, 1625, 65, 0, std::vector<uint8_t>(70000)};
  EXPECT_EQ(FormatToSave(RecordingFamily::Qt, huge), StoredGsm());
}

}  // namespace
}  // namespace vl::audio
