// The QB stream (64-byte reads) and the QBX object (blocks of any length) on real files: the
// frame at any phase, quality and SyncState per device, the idle-pattern detection, when lines
// record, and the QBX framing cases. Streams come from the recorder emulator's generator.
#include <memory>

#include "service/QbStream.h"
#include "service/QbxStream.h"
#include "service/tests/DigitalFixture.h"

namespace vl::test {
namespace {

using emu::DigitalFraming;
using emu::DigitalStreamGenerator;

constexpr const char* kQb1 = "KORVID_QB100007";
constexpr const char* kQb2 = "KORVID_QB100008";
constexpr const char* kQbx = "KORVID_QB1X0001";

std::unique_ptr<emu::DigitalStreamGenerator> Generator(const std::string& scenario) {
  return test::Generator(emu::DigitalFraming::Qb, scenario);
}

void FeedReads(QbStream& stream, std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at + 64 <= bytes.size(); at += 64) stream.HandleRead(bytes.subspan(at).first<64>());
}

void FeedBlocks(QBX& qbx, std::span<const std::uint8_t> bytes, std::size_t block = 480) {
  for (std::size_t at = 0; at < bytes.size(); at += block) qbx.HandleQbxData(bytes.subspan(at, std::min(block, bytes.size() - at)));
}

class QbEngine : public DigitalFixture {};

// Line 1 on for 290 ms: recording starts at its 319th active frame and ends at the 1639th idle
// one; whatever phase the reads have, the file holds the line's own samples.
TEST_F(QbEngine, EveryPhaseRecordsTheLineItsOwnSamples) {
  QbRecord(0, kQb1, 0x55, 0x55, {"Line 1"});
  for (int phase : {0, 1, 4, 6, 33, 61, 62, 63}) {
    SCOPED_TRACE(phase);
    auto g = Generator("0 - phase " + std::to_string(phase) + "\n10 1 on\n300 1 off\n");
    {
      QbStream stream(context_, kQb1);
      FeedReads(stream, g->Render(4800));
      EXPECT_FALSE(stream.Lines().Line(0).Recording());
    }
    auto files = Recordings('0', "1");
    ASSERT_EQ(files.size(), 1u);
    auto audio = Audio(files[0]);
    const auto sent = g->SentAudio(0, 0, 4800);
    EXPECT_EQ(audio.size(), 2u * ((2320 - 318) + 1638));
    const std::size_t at = FindRun(sent, audio);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(at, 2u * (80 + 318));
    fs::remove(files[0]);
  }
  EXPECT_TRUE(Recordings('3').empty());
}

TEST_F(QbEngine, QualityIsEachDevicesOwnFigure) {
  struct Device {
    const char* serial;
    std::string scenario;
    int expected;
  };
  const Device devices[] = {
      {"KORVID_QB100001", "0 - broken 11000\n", 50},
      {"KORVID_QB100002", "0 - broken 11000\n", 50},  // the same figure as the one before: still its own
      {"KORVID_QB100003", "5000 - broken 1 every=100000\n", 99},
      {"KORVID_QB100004", "", 100},
  };
  std::vector<std::unique_ptr<QbStream>> streams;
  std::vector<std::vector<std::uint8_t>> bytes;
  for (std::size_t i = 0; i < 4; ++i) {
    QbRecord(i, devices[i].serial, 0, 0, {});
    SetRecordByte(DeviceFileKind::Qb, i, 44, 7);
    streams.push_back(std::make_unique<QbStream>(context_, devices[i].serial));
    bytes.push_back(Generator(devices[i].scenario)->Render(80000));
  }
  for (std::size_t at = 0; at < 80000 * 64; at += 64)
    for (std::size_t i = 0; i < 4; ++i) streams[i]->HandleRead(std::span(bytes[i]).subspan(at).first<64>());
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(RecordByte(DeviceFileKind::Qb, i, 44), devices[i].expected) << i;
}

TEST_F(QbEngine, SyncStateFollowsZeroFramesAndIsWrittenOnChangeOnly) {
  QbRecord(0, kQb1, 0, 0, {});
  auto bytes = Generator("10 - zeros 10\n")->Render(400);
  QbStream stream(context_, kQb1);
  auto read = [&](int frame) { stream.HandleRead(std::span(bytes).subspan(64u * frame).first<64>()); };
  read(0);
  EXPECT_EQ(RecordByte(DeviceFileKind::Qb, 0, 25), '+');
  for (int f = 1; f <= 80; ++f) read(f);
  EXPECT_EQ(RecordByte(DeviceFileKind::Qb, 0, 25), '-');
  SetRecordByte(DeviceFileKind::Qb, 0, 25, 'Z');
  for (int f = 81; f < 160; ++f) read(f);
  EXPECT_EQ(RecordByte(DeviceFileKind::Qb, 0, 25), 'Z');  // not written again
  read(160);
  EXPECT_EQ(RecordByte(DeviceFileKind::Qb, 0, 25), '+');
  stream.DeviceLost();
  EXPECT_EQ(RecordByte(DeviceFileKind::Qb, 0, 25), '-');
}

// A crafted frame: sync pair, idle signalling, line k's pair from pairs (others 9 9).
std::vector<std::uint8_t> Frame(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& pairs) {
  std::vector<std::uint8_t> f{0xFF, 0xFF, 0x7E, 0x7E};
  for (std::size_t k = 0; k < 30; ++k) {
    f.push_back(k < pairs.size() ? pairs[k].first : 9);
    f.push_back(k < pairs.size() ? pairs[k].second : 9);
  }
  return f;
}

TEST_F(QbEngine, DetectionWritesTheCommonestPairTheFirstOfEqualCountsWins) {
  struct Case {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
    std::uint8_t msk1, msk2;
  };
  const Case cases[] = {
      {{{0x55, 0xD5}, {0x55, 0xD5}, {0x55, 0xD5}}, 0x55, 0xD5},
      {{{1, 2}, {3, 4}}, 1, 2},
  };
  for (const auto& c : cases) {
    QbRecord(0, kQb1, 0, 0, {"a", "b", "c"});
    SetRecordByte(DeviceFileKind::Qb, 0, 63, '+');
    fs::remove(root_.ManagerDir() / ("1" + std::string(kQb1)));
    QbStream stream(context_, kQb1);
    const auto frame = Frame(c.pairs);
    for (int i = 0; i < 8000; ++i) stream.HandleRead(std::span(frame).first<64>());
    EXPECT_EQ(RecordByte(DeviceFileKind::Qb, 0, 63), '+');  // 8001 frames are counted
    stream.HandleRead(std::span(frame).first<64>());
    EXPECT_EQ(RecordByte(DeviceFileKind::Qb, 0, 63), '-');
    EXPECT_EQ(ReadAll(root_.ManagerDir() / ("1" + std::string(kQb1))), std::string({char(c.msk1), char(c.msk2)}));
  }
}

TEST_F(QbEngine, ADeviceWithoutARecordRecordsNothingAndTouchesNoRecord) {
  QbRecord(0, kQb2, 0x55, 0x55, {"Line 1"});
  const std::string before = ReadAll(QbFile());
  {
    QbStream stream(context_, kQb1);
    FeedReads(stream, Generator("0 1 on\n")->Render(90000));
    stream.DeviceLost();
  }
  EXPECT_EQ(ReadAll(QbFile()), before);
  EXPECT_TRUE(Recordings('3').empty());
  EXPECT_TRUE(Recordings('0').empty());
  EXPECT_EQ(LogCount("не найдено в файле QB"), 1u);
}

// A line no longer examined is finished at the refresh that finds it so, with what it had.
TEST_F(QbEngine, ALineNoLongerExaminedIsFinishedAtTheNextRefresh) {
  for (bool dropName : {true, false}) {
    SCOPED_TRACE(dropName);
    QbRecord(0, kQb1, 0x55, 0x55, {"Line 1"});
    auto g = Generator("0 1 on\n");
    const auto bytes = g->Render(45000);
    QbStream stream(context_, kQb1);
    FeedReads(stream, std::span(bytes).first(64 * 8000));
    if (dropName) {
      NameQbLine(0, 0, "");
    } else {
      SetRecordByte(DeviceFileKind::Qb, 0, kMsk1Offset, 0);
      SetRecordByte(DeviceFileKind::Qb, 0, kMsk2Offset, 0);
    }
    FeedReads(stream, std::span(bytes).subspan(64 * 8000, 64 * 32000));
    EXPECT_EQ(Recordings('3').size(), 1u);
    FeedReads(stream, std::span(bytes).subspan(64 * 40000, 64));  // the 40001st read refreshes
    ASSERT_EQ(Recordings('0').size(), 1u);
    EXPECT_EQ(Audio(Recordings('0')[0]), g->SentAudio(0, 318, 40000));
    fs::remove(Recordings('0')[0]);
  }
}

TEST_F(QbEngine, QbxRecordsWithItsOwnStepsAndSignalsOnlyWhileExamining) {
  QbRecord(0, kQbx, 0x55, 0x55, {"", "Line 2"});
  auto g = Generator(
      "10 2 on\n20 - signal A p12xl3x\\x18abc\\x05\n"
      "1010 2 off\n");
  {
    QBX qbx(context_, kQbx);
    FeedBlocks(qbx, g->Render(20000), 333);
  }
  auto files = Recordings('0', "2");
  ASSERT_EQ(files.size(), 1u);
  // 33 active frames start it, 8125 idle frames end it (the idle ones kept until then).
  EXPECT_EQ(Audio(files[0]), g->SentAudio(1, 80 + 32, 8080 + 8124));
  auto dch = ReadAll(root_.ServiceDir() / ("dch" + std::string(kQbx) + "0"));
  ASSERT_EQ(dch.size(), 101u);
  EXPECT_EQ(dch.substr(0, 4), std::string("\x05" "12 "));

  // No idle pattern set: no frame reaches the decoder.
  QbRecord(0, kQbx, 0, 0, {"", "Line 2"});
  fs::remove(root_.ServiceDir() / ("dch" + std::string(kQbx) + "1"));
  {
    QBX qbx(context_, kQbx);
    FeedBlocks(qbx, g->Render(20000));
  }
  EXPECT_FALSE(fs::exists(root_.ServiceDir() / ("dch" + std::string(kQbx) + "1")));
}

// Frames between 0xFF pairs: which ones the lines get, with a recording running on line 1.
struct FramingCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> change;  // on the frame's 62 bytes
  bool taken;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class QbxFraming : public DigitalFixture, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(QbxFraming, OnlyWholeFramesReachTheLines) {
  QbRecord(0, kQbx, 0x55, 0x55, {"Line 1"});
  // 40 frames with line 1 active (its recording starts at the 33rd), then the case, then two
  // plain frames; each frame's line 1 carries its number.
  auto frame = [](int n) {
    std::vector<std::uint8_t> f{0x7E, 0x7E};
    for (int k = 0; k < 30; ++k) {
      f.push_back(static_cast<std::uint8_t>(k == 0 ? n : 9));
      f.push_back(static_cast<std::uint8_t>(k == 0 ? 0x80 + n : 9));
    }
    return f;
  };
  std::vector<std::uint8_t> stream;
  auto add = [&](std::vector<std::uint8_t> f) {
    stream.push_back(0xFF);
    stream.push_back(0xFF);
    stream.insert(stream.end(), f.begin(), f.end());
  };
  for (int n = 1; n <= 40; ++n) add(frame(n));
  auto odd = frame(41);
  GetParam().change(odd);
  add(odd);
  add(frame(42));
  add(frame(43));
  stream.push_back(0xFF);
  stream.push_back(0xFF);
  {
    QBX qbx(context_, kQbx);
    for (std::uint8_t x : stream) qbx.HandleQbxData(std::span(&x, 1));  // one byte at a time
  }
  std::vector<std::uint8_t> expected;
  for (int n = 33; n <= 43; ++n) {
    if (n == 41 && !GetParam().taken) continue;
    std::vector<std::uint8_t> f = n == 41 ? odd : frame(n);
    expected.push_back(f[2]);
    expected.push_back(f[3]);
  }
  auto files = Recordings('0', "1");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Audio(files[0]), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QbxFraming,
    ::testing::Values(
        FramingCase{"Plain", [](auto&) {}, true},
        // Both signalling bytes 0xFF: four in a row, the frame rebuilt with them.
        FramingCase{"FourFF", [](auto& f) { f[0] = f[1] = 0xFF; }, true},
        // The last audio byte 0xFF: three in a row, 61 bytes, dropped.
        FramingCase{"ThreeFFAtTheEnd", [](auto& f) { f[61] = 0xFF; }, false},
        // Channel A 0xFF, B not: three in a row before the frame, dropped.
        FramingCase{"ThreeFFAtTheStart", [](auto& f) { f[0] = 0xFF; }, false},
        FramingCase{"SixtyOneBytes", [](auto& f) { f.pop_back(); }, false},
        FramingCase{"SixtyThreeBytes", [](auto& f) { f.push_back(9); }, false},
        // A single 0xFF inside the frame is data, here line 1's second byte.
        FramingCase{"SingleFFData", [](auto& f) { f[3] = 0xFF; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Billions of bytes without a pair (or of 0xFF) and the next frame is taken as it should be.
TEST_F(QbEngine, QbxCountersStopWhereTheyNoLongerMatter) {
  QbRecord(0, kQbx, 0x55, 0x55, {"Line 1"});
  const std::vector<std::uint8_t> fill(1 << 20, 0x11), ffs(1 << 20, 0xFF);
  auto g = Generator("0 1 on\n");
  const auto tail = g->Render(200);
  for (const auto* run : {&fill, &ffs}) {
    {
      QBX qbx(context_, kQbx);
      for (int i = 0; i < 2049; ++i) qbx.HandleQbxData(*run);  // 2^31 + 2^20 bytes
      EXPECT_EQ(qbx.FramePos(), run == &fill ? 63 : 0);
      qbx.HandleQbxData(std::span(tail).subspan(1));  // pairs from the second frame on
    }
    auto files = Recordings('0', "1");
    ASSERT_EQ(files.size(), 1u);
    // After the 0xFF run the first frame is whole; after the other it is overlong.
    const int first = run == &fill ? 1 : 0;
    EXPECT_EQ(Audio(files[0]), g->SentAudio(0, first + 32, 199));
    fs::remove(files[0]);
  }
}

}  // namespace
}  // namespace vl::test
