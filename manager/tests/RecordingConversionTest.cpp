#include "manager/RecordingConversion.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/ByteCoding.h"
#include "common/audio/FormatCatalogue.h"
#include "common/audio/G711.h"
#include "common/audio/tests/AudioTestSupport.h"

namespace vl::manager {
namespace {

namespace fs = std::filesystem;
using audio::test::TempFolder;
namespace test = audio::test;

constexpr const char* kQbName = "005.03.2024 10 15 30 KORVID_0B123456 - 3.wav";
constexpr const char* kQtName = "005.03.2024 09 01 02 KORVID_0T765432 - 2.wav";

std::vector<uint8_t> AlawOf(std::span<const int16_t> samples) {
  std::vector<uint8_t> out;
  for (int16_t s : samples) out.push_back(audio::LinearToAlaw(s));
  return out;
}

// A finished recording as the service leaves it: header variant B (46 bytes) or A (44 bytes).
fs::path WriteRecording(const fs::path& folder, const std::string& name, const WaveFormat& format,
                        std::span<const uint8_t> data, bool shortHeader, uint32_t announced) {
  std::vector<uint8_t> file = shortHeader ? BuildShortWaveHeader(format, announced)
                                          : BuildWaveHeader(format, announced);
  file.insert(file.end(), data.begin(), data.end());
  test::WriteBytes(folder / name, file);
  return folder / name;
}

struct Store {
  TempFolder root;
  fs::path tempData = root / "TempData";
  fs::path day = root / "VoiceData" / "20240305";
  Store() {
    fs::create_directories(tempData);
    fs::create_directories(day);
  }
};

// The converted file's parts: header fields and audio.
struct Stored {
  std::vector<uint8_t> bytes;
  uint32_t fmtSize, dataSize;
  size_t dataOffset;
  explicit Stored(const fs::path& file) : bytes(test::ReadBytes(file)) {
    fmtSize = DecodeLe32(bytes.data() + 16);
    dataOffset = 20 + fmtSize + 8;
    dataSize = DecodeLe32(bytes.data() + dataOffset - 4);
  }
  std::vector<uint8_t> Fmt() const { return {bytes.begin() + 20, bytes.begin() + 20 + fmtSize}; }
};

// 2 s and a 1000-byte remainder of a QB-family A-law recording, stored as IMA ADPCM stereo.
TEST(ConvertRecording, StoresAnAlawRecordingAsImaAdpcmThatAnIndependentDecoderReads) {
  Store store;
  const std::vector<int16_t> voices = test::SpeechLike(16000 + 500, 2);
  const std::vector<uint8_t> data = AlawOf(voices);
  ASSERT_EQ(data.size(), 33000u);
  const fs::path recording = WriteRecording(store.tempData, kQbName, G711Format(kTagAlaw, 2),
                                            data, false, 33000);
  // The reference: the G.711 recording as an independent decoder hears it.
  const std::vector<int16_t> reference = test::FfmpegDecode(recording, 2);
  ASSERT_EQ(reference.size(), 33000u);

  const WaveFormat ima = test::Catalogued(kTagImaAdpcm, 2);
  const fs::path output = store.day / ".converted";
  const std::vector<uint8_t> before = test::ReadBytes(recording);
  const ConversionOutcome outcome = ConvertRecording({recording, output, ima});
  ASSERT_TRUE(outcome.ok) << outcome.step << " " << outcome.detail;
  EXPECT_EQ(outcome.step, "12");
  EXPECT_EQ(test::ReadBytes(recording), before);  // the intake removes it, last

  const Stored stored(output);
  EXPECT_EQ(stored.Fmt(), SerializeWaveFormat(ima));
  EXPECT_EQ(stored.bytes.size(), stored.dataOffset + stored.dataSize);
  EXPECT_EQ(DecodeLe32(stored.bytes.data() + 4), stored.fmtSize + stored.dataSize + 20);
  EXPECT_EQ(stored.dataSize % 512, 0u);

  const std::vector<int16_t> decoded = test::FfmpegDecode(output, 2);
  // Every sample, the remainder's included, and at most the padding of the last block.
  ASSERT_GE(decoded.size() / 2, 16500u);
  EXPECT_LT(decoded.size() / 2, 16500u + 505);
  for (int c = 0; c < 2; ++c) {
    const auto a = test::Align(test::Channel(reference, 2, c), test::Channel(decoded, 2, c), 0, 40);
    EXPECT_GT(a.correlation, 0.99) << "channel " << c;
    EXPECT_EQ(a.lag, 0);
  }
}

// Three whole 32000-byte blocks and a 50-byte remainder: all of it is converted and the data
// size is what the encoder wrote.
TEST(ConvertRecording, ConvertsTheRemainderAndWritesTheBytesProduced) {
  Store store;
  const std::vector<int16_t> voice = test::SpeechLike(32000 * 3 + 50, 1);
  std::vector<uint8_t> data;
  for (int16_t s : voice) data.push_back(static_cast<uint8_t>((s >> 8) + 128));
  const fs::path recording =
      WriteRecording(store.tempData, kQtName, PcmFormat(1, 8000, 8), data, true,
                     static_cast<uint32_t>(data.size()));
  const WaveFormat gsm = test::Catalogued(kTagGsm610, 1);
  const fs::path output = store.day / ".converted";
  const ConversionOutcome outcome = ConvertRecording({recording, output, gsm});
  ASSERT_TRUE(outcome.ok) << outcome.detail;
  const Stored stored(output);
  EXPECT_EQ(stored.dataSize, 65u * ((96050 + 319) / 320));
  EXPECT_EQ(stored.bytes.size(), stored.dataOffset + stored.dataSize);
  const std::vector<int16_t> decoded = test::FfmpegDecode(output, 1);
  EXPECT_EQ(decoded.size(), (96050u + 319) / 320 * 320);
  const auto a = test::Align(voice, decoded, 0, 10);
  EXPECT_GT(a.correlation, 0.95);
}

// The audio starts at the data chunk: the two last bytes of a 46-byte header are no sample.
// And a header that still announces the eight seconds of its creation is held to the file.
TEST(ConvertRecording, ReadsFromTheDataChunkWithinTheFile) {
  Store store;
  const std::vector<uint8_t> silence(16000, 0xD5);
  const fs::path recording = WriteRecording(store.tempData, kQbName, G711Format(kTagAlaw, 2),
                                            silence, false, 8 * 16000);
  const WaveFormat pcm = PcmFormat(2, 8000, 16);
  const ConversionOutcome outcome = ConvertRecording({recording, store.day / ".converted", pcm});
  ASSERT_TRUE(outcome.ok) << outcome.detail;
  const Stored stored(store.day / ".converted");
  ASSERT_EQ(stored.dataSize, 32000u);
  for (size_t i = 0; i < stored.dataSize; i += 2)
    ASSERT_EQ(DecodeLe16(stored.bytes.data() + stored.dataOffset + i), 8) << "byte " << i;
}

TEST(ConvertRecording, AFailedConversionKeepsTheRecordingAndLeavesNoFile) {
  const std::vector<uint8_t> data(20000, 0xD5);
  const WaveFormat alaw = G711Format(kTagAlaw, 2);
  struct Case {
    const char* what;
    WaveFormat target;
    bool garbageRecording;
    bool storedExists;
    bool dayFolderMissing;
    const char* step;
  } cases[] = {
      {"format that does not convert", WaveFormat{0x22, 1, 8000, 1067, 32, 1, {}}, false, false,
       false, "8"},
      {"recording that is no WAV", test::Catalogued(kTagGsm610, 1), true, false, false, "7"},
      {"output name taken", test::Catalogued(kTagGsm610, 1), false, true, false, "8"},
      {"day folder missing", test::Catalogued(kTagGsm610, 1), false, false, true, "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store store;
    fs::path recording = WriteRecording(store.tempData, kQbName, alaw, data, false, 20000);
    if (c.garbageRecording) test::WriteBytes(recording, std::vector<uint8_t>(5000, 1));
    const std::vector<uint8_t> before = test::ReadBytes(recording);
    const fs::path storedPath = store.day / ".converted";
    if (c.storedExists) test::WriteBytes(storedPath, std::vector<uint8_t>{1, 2, 3});
    if (c.dayFolderMissing) fs::remove_all(store.day);

    const ConversionOutcome outcome =
        ConvertRecording({recording, storedPath, c.target}, {1, std::chrono::milliseconds(0)});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.step, c.step);
    EXPECT_EQ(outcome.logText, std::string(" Ошибка ") + c.step);
    EXPECT_EQ(test::ReadBytes(recording), before);
    if (c.storedExists) {
      EXPECT_EQ(test::ReadBytes(storedPath), (std::vector<uint8_t>{1, 2, 3}));
    } else {
      EXPECT_FALSE(fs::exists(storedPath));
    }
  }
}

// A 10-second A-law recording whose every byte tells its own position.
struct SplitFixture {
  Store store;
  std::vector<uint8_t> data;
  std::chrono::local_seconds start;
  SplitFixture() : data(160000) {
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 % 251);
    EXPECT_TRUE(ParseRecordingStart(kQbName, start));
    WriteRecording(store.tempData, kQbName, G711Format(kTagAlaw, 2), data, false,
                   static_cast<uint32_t>(data.size()));
  }
  CutPoint At(int seconds, const char* extension) const {
    return {start + std::chrono::seconds(seconds), extension};
  }
  // The piece file holds the 44-byte header and exactly data[begin, end).
  void ExpectPiece(const std::string& name, size_t begin, size_t end) const {
    const std::vector<uint8_t> file = test::ReadBytes(store.tempData / name);
    std::vector<uint8_t> expected =
        BuildShortWaveHeader(G711Format(kTagAlaw, 2), static_cast<uint32_t>(end - begin));
    expected.insert(expected.end(), data.begin() + begin, data.begin() + end);
    EXPECT_TRUE(file == expected) << name << " should hold bytes " << begin << ".." << end;
  }
};

TEST(SplitRecording, CutsInTimeOrderWhateverOrderThePointsCome) {
  std::vector<int> order = {0, 1, 2};
  do {
    SplitFixture f;
    const CutPoint points[] = {f.At(3, "201"), f.At(5, "202"), f.At(9, "203")};
    std::vector<CutPoint> given;
    for (int i : order) given.push_back(points[i]);
    SCOPED_TRACE(given[0].extension + given[1].extension + given[2].extension);

    const SplitOutcome out = SplitRecording(f.store.tempData, kQbName, given);
    ASSERT_TRUE(out.cut);
    const std::vector<std::string> names = {"105.03.2024 10 15 30 KORVID_0B123456 - 3.wav",
                                            "105.03.2024 10 15 33 KORVID_0B123456 - 3.wav",
                                            "105.03.2024 10 15 35 KORVID_0B123456 - 3.wav"};
    EXPECT_EQ(out.names, names);
    EXPECT_EQ(out.extensions, (std::vector<std::string>{"201", "202", "203"}));
    // The last point only marks the last piece, which runs to the end.
    EXPECT_EQ(out.sizes, (std::vector<uint32_t>{44 + 48000, 44 + 32000, 44 + 80000}));
    f.ExpectPiece(names[0], 0, 48000);
    f.ExpectPiece(names[1], 48000, 80000);
    f.ExpectPiece(names[2], 80000, 160000);
    EXPECT_FALSE(fs::exists(f.store.tempData / kQbName));
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(SplitRecording, ClampsPointsToTheRecordingAndDropsEmptyPieces) {
  SplitFixture f;
  const CutPoint points[] = {f.At(40, "203"), f.At(4, "201"), f.At(-5, "200"), f.At(30, "202")};
  const SplitOutcome out = SplitRecording(f.store.tempData, kQbName, points);
  ASSERT_TRUE(out.cut);
  EXPECT_EQ(out.extensions, (std::vector<std::string>{"201", "202"}));
  ASSERT_EQ(out.names.size(), 2u);
  EXPECT_EQ(out.names[1], "105.03.2024 10 15 34 KORVID_0B123456 - 3.wav");
  EXPECT_EQ(out.sizes, (std::vector<uint32_t>{44 + 64000, 44 + 96000}));
  f.ExpectPiece(out.names[0], 0, 64000);
  f.ExpectPiece(out.names[1], 64000, 160000);
}

TEST(SplitRecording, LeavesTheRecordingWholeWhenOnePieceRemains) {
  SplitFixture f;
  const std::vector<uint8_t> before = test::ReadBytes(f.store.tempData / kQbName);
  const CutPoint points[] = {f.At(25, "202"), f.At(20, "201")};
  const SplitOutcome out = SplitRecording(f.store.tempData, kQbName, points);
  EXPECT_FALSE(out.cut);
  EXPECT_TRUE(out.names.empty());
  EXPECT_TRUE(out.sizes.empty());
  EXPECT_EQ(out.extensions, (std::vector<std::string>{"201"}));
  EXPECT_EQ(test::ReadBytes(f.store.tempData / kQbName), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(f.store.tempData), fs::directory_iterator{}), 1);
}

std::vector<uint8_t> DeviceFile(size_t recordSize, size_t records, size_t syncOffset,
                                std::initializer_list<std::pair<const char*, char>> devices) {
  std::vector<uint8_t> file(recordSize * records, ' ');
  size_t r = 0;
  for (const auto& [serial, mark] : devices) {
    std::copy_n(serial, 15, file.begin() + r * recordSize + 5);
    file[r * recordSize + syncOffset] = static_cast<uint8_t>(mark);
    r += 2;
  }
  return file;
}

TEST(GetDeviceFlag, ReadsTheSyncMarkOfTheDevicesRecord) {
  TempFolder manager;
  test::WriteBytes(manager / "QB", DeviceFile(2001, 5, 82, {{"KORVID_0B123456", '+'},
                                                            {"KORVID_0B765432", '-'}}));
  test::WriteBytes(manager / "QT", DeviceFile(501, 25, 98, {{"KORVID_0T765432", '-'},
                                                            {"KORVID_0TAAAAAA", '+'}}));
  struct Case {
    const char* serial;
    bool extensions;
  } cases[] = {{"KORVID_0B123456", true},  {"KORVID_0B765432", false}, {"KORVID_0TAAAAAA", true},
               {"KORVID_0T765432", false}, {"KORVID_0T000000", false}, {"KORVID_0B000000", false}};
  for (const Case& c : cases) EXPECT_EQ(GetDeviceFlag(manager.Path(), c.serial), c.extensions) << c.serial;

  // A file cut short holds only its whole records.
  std::vector<uint8_t> cut = DeviceFile(2001, 5, 82, {{"KORVID_0B123456", '+'}});
  cut.resize(80);
  EXPECT_FALSE(DeviceFlagFromDeviceFile(cut, "KORVID_0B123456"));
  // No device file: false once the attempts are used up.
  EXPECT_FALSE(GetDeviceFlag(manager / "missing", "KORVID_0B123456", 2, std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace vl::manager
