#include "common/audio/SettingsFormats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/ByteCoding.h"
#include "tests/support/TempDir.h"

namespace vl::audio {
namespace {

std::string Le16(std::uint16_t v) {
  std::string out;
  PutLe16(out, v);
  return out;
}

// The blocks existing installations keep for these codecs, written out from their numbers.
AudioFormatBlock StoredIma() {
  return AudioFormatBlock::Make(0x11, 1, 8000, 4055, 256, 4, Le16(505));
}
AudioFormatBlock StoredMsAdpcm() {
  std::string extra = Le16(500) + Le16(7);
  for (auto [a, b] : {std::pair{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208},
                      {392, -232}})
    extra += Le16(a) + Le16(b);
  return AudioFormatBlock::Make(2, 1, 8000, 4096, 256, 4, extra);
}
AudioFormatBlock StoredGsm() {
  return AudioFormatBlock::Make(0x31, 1, 8000, 1625, 65, 0, Le16(320));
}
// TrueSpeech: a codec Windows had and this system does not.
AudioFormatBlock StoredTrueSpeech() {
  return AudioFormatBlock::Make(0x22, 1, 8000, 1067, 32, 1, std::string(32, '\x01'));
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

UsersAndSettingsFile WithFormats(AudioFormatBlock qt, AudioFormatBlock other) {
  UsersAndSettingsFile f;
  f.Users.push_back({"Administrator", "", "", "", true, true, true, true});
  f.QtFileFormat = std::move(qt);
  f.OtherFileFormat = std::move(other);
  return f;
}

TEST(SettingsFormats, CataloguedFormatsOfExistingFilesKeepTheirBytes) {
  test::TempDir dir;
  const std::string path = (dir / "data").string();
  for (const AudioFormatBlock& stored : {StoredIma(), StoredMsAdpcm(), StoredGsm()}) {
    SCOPED_TRACE(stored.FormatTag());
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
      EXPECT_EQ(SerializeWaveFormat(c.format),
                std::vector<uint8_t>(stored.Bytes().begin(), stored.Bytes().end()));
    }
  }
}

TEST(SettingsFormats, SaveWritesTheCatalogueBytesOrTheHeldBlock) {
  // The numbers of IMA ADPCM without its codec bytes: written with the catalogue's.
  const AudioFormatBlock bareIma = AudioFormatBlock::Make(0x11, 1, 8000, 4055, 256, 4);
  EXPECT_EQ(BlockToSave(RecordingFamily::Qt, bareIma), StoredIma());
  EXPECT_EQ(BlockToSave(RecordingFamily::Other, bareIma), StoredIma());

  // Outside the catalogue: back as held, byte for byte.
  EXPECT_EQ(BlockToSave(RecordingFamily::Qt, StoredTrueSpeech()), StoredTrueSpeech());
  const AudioFormatBlock ima11k = AudioFormatBlock::Make(0x11, 1, 11025, 5588, 256, 4, Le16(505));
  EXPECT_EQ(BlockToSave(RecordingFamily::Other, ima11k), ima11k);

  // The family's own tag: its header as held, no codec bytes, whatever the catalogue says.
  const AudioFormatBlock pcmWithExtra = *AudioFormatBlock::FromBytes(
      AudioFormatBlock::Make(1, 1, 11025, 11025, 1, 8, "xy").Bytes());
  EXPECT_EQ(BlockToSave(RecordingFamily::Qt, pcmWithExtra).Bytes(),
            std::string(pcmWithExtra.Header()));
  EXPECT_EQ(BlockToSave(RecordingFamily::Other, AudioFormatBlock::DefaultOther()),
            AudioFormatBlock::DefaultOther());
  // A-law for QT recordings is a conversion: the catalogue's entry.
  EXPECT_EQ(BlockToSave(RecordingFamily::Qt, AudioFormatBlock::DefaultOther()),
            AudioFormatBlock::DefaultOther());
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
      ResolveStorageFormats(WithFormats(StoredIma(), AudioFormatBlock::DefaultOther()), {});
  EXPECT_FALSE(none.qt.matched);
  EXPECT_TRUE(none.other.matched);
}

TEST(SettingsFormats, OversizedCodecBytesStillResolve) {
  // A block whose codec bytes cannot be a format's still has numbers to match by.
  const AudioFormatBlock huge =
      AudioFormatBlock::Make(0x31, 1, 8000, 1625, 65, 0, std::string(70000, '\0'));
  EXPECT_EQ(FormatOfBlock(huge).formatTag, 0x31);
  EXPECT_EQ(BlockToSave(RecordingFamily::Qt, huge), StoredGsm());
}

}  // namespace
}  // namespace vl::audio
