// The digital-line recorders end to end: the emulator plays QB, QBX, QC and QCX recorders from
// scenarios and the real VLService records them. A twin generator of each scenario tells what
// was sent.
#include "tests/DigitalServiceFixture.h"

namespace vl::test {
namespace {

TEST_F(Digital, QbSignallingWritesTheCallDataAndANamedLineItsConversation) {
  QbRecord(0, kQb, 0x55, 0x55, {"", "", "Line 3"});
  auto& sent = Play(kQb, "100 - signal A p123xl45x\\x18abc\\x07\n200 3 on\n1200 3 off\n", true);
  Start();
  const fs::path file = One("0* - 3.wav");
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(GlobMatch(file.filename().string(), "0##.##.#### ## ## ## KORVID_QB100007 - 3.wav")) << file;
  // From the 319th active frame to the 1639th idle one.
  EXPECT_EQ(ValidAudio(file, 6), sent.SentAudio(2, 1600 + 318, 9600 + 1638));
  EXPECT_EQ(Files(root_.TempDataDir(), "*.wav").size(), 1u);

  const std::string dch = root_.ReadFile("VLService/dch" + std::string(kQb) + "0");
  std::string expected = "\x07" "123" + std::string(47, ' ') + "45" + std::string(48, ' ');
  EXPECT_EQ(dch, expected);
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Digital, QbQualityIsEachDevicesOwn) {
  const char* serials[] = {"KORVID_QB100001", "KORVID_QB100002", "KORVID_QB100003"};
  for (std::size_t i = 0; i < 3; ++i) QbRecord(i, serials[i], 0, 0, {});
  // Half the frames broken on two of them: both show 50, however their figures coincide.
  Play(serials[0], "0 - broken 600000\n", false);
  Play(serials[1], "0 - broken 600000\n", false);
  Play(serials[2], "", false);
  Start();
  EXPECT_TRUE(WaitUntil([&] { return RecordByte(DeviceFileKind::Qb, 0, 44) == 50 && RecordByte(DeviceFileKind::Qb, 1, 44) == 50; }));
  EXPECT_EQ(RecordByte(DeviceFileKind::Qb, 2, 44), 100);
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Digital, QbDetectsTheIdlePatternOnRequest) {
  QbRecord(0, kQb, 0, 0, {"a", "b"});
  Play(kQb, "0 - idle 55 D5\n", false);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return RecordByte(DeviceFileKind::Qb, 0, 3) == '+'; }));
  ASSERT_TRUE(WriteDeviceField(QbFile(), DeviceFileKind::Qb, 0, kMskDetectRequestOffset, std::string_view("+")));
  EXPECT_TRUE(WaitUntil([&] { return RecordByte(DeviceFileKind::Qb, 0, 63) == '-'; }));
  EXPECT_EQ(root_.ReadFile("VLManager/1" + std::string(kQb)), "\x55\xD5");
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Digital, QbSyncStateShowsFramesOfZeros) {
  QbRecord(0, kQb, 0, 0, {});
  Play(kQb, "1000 - zeros 2000\n", true);
  Start();
  EXPECT_TRUE(WaitUntil([&] { return RecordByte(DeviceFileKind::Qb, 0, 25) == '+'; }));
  EXPECT_TRUE(WaitUntil([&] { return RecordByte(DeviceFileKind::Qb, 0, 25) == '-'; }));
  EXPECT_TRUE(WaitUntil([&] { return RecordByte(DeviceFileKind::Qb, 0, 25) == '+'; }));
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Digital, QcxCallOnPair3Side2) {
  auto& sent = Play(kQcx, "0 - phase 2\n500 32 on\n3000 32 off\n", true);
  Start();
  const fs::path file = One("0* - 32.wav");
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(GlobMatch(file.filename().string(), "0##.##.#### ## ## ## KORVID_QC1X0001 - 32.wav")) << file;
  EXPECT_EQ(ValidAudio(file, 6), sent.SentAudio(5, 4000 + 32, 24000 + 16382));
  EXPECT_EQ(Files(root_.TempDataDir(), "*.wav").size(), 1u);
  EXPECT_EQ(Stop(), 0);
}

struct CountCase {
  const char* name;
  std::optional<std::string> file;  // none: missing
  int startAfter, endAfter;         // active bytes to start, idle bytes to end (counted from 0)
  bool logged;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class CountFile : public Digital, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountFile, StepsComeFromTheFileOrTheDefaults) {
  const CountCase& c = GetParam();
  if (c.file) root_.WriteFile("VLManager/count.txt", *c.file);
  auto& sent = Play(kQc, "200 11 on\n700 11 off\n", true);
  Start();
  const fs::path file = One("0* - 11.wav");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(ValidAudio(file, 6), sent.SentAudio(0, 1600 + c.startAfter, 5600 + c.endAfter));
  EXPECT_EQ(root_.ReadFile("VLManager/count.txt"), c.file.value_or("4 2000"));
  EXPECT_EQ(Log().find("count.txt") != std::string::npos, c.logged) << Log();
  EXPECT_EQ(Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountFile,
    ::testing::Values(CountCase{"Missing", std::nullopt, 32, 16382, false},
                      CountCase{"DefaultsWithCrLf", "4 2000\r\n", 32, 16382, false},
                      CountCase{"Own", "8 4000\r\n", 16, 8191, false},
                      CountCase{"NotANumber", "x", 32, 16382, true},
                      CountCase{"ZeroStep", "0 2000", 32, 16382, true}),
    [](const auto& info) { return std::string(info.param.name); });

// One call on line 1 (QB, QBX) or pair 1 side 1 (QC, QCX), and the ticks the family's engine
// takes before the first sample it keeps.
struct FamilyCase {
  const char* name;
  const char* serial;
  std::string line;   // the name's line field
  int startTick;      // the first tick recorded
  int lostTicks;      // ticks at the end the family cannot take before the stream ends
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class Loss : public Digital, public ::testing::WithParamInterface<FamilyCase> {
 protected:
  void SetUp() override {
    Digital::SetUp();
    if (GetParam().serial[8] == 'B') QbRecord(0, GetParam().serial, 0x55, 0x55, {"Line 1"});
  }
  DeviceFileKind Kind() const { return GetParam().serial[8] == 'B' ? DeviceFileKind::Qb : DeviceFileKind::Qc; }
  // The call begins at 600 ms, after the configuration read of QBX and QCX at start has taken
  // what the recorder sent meanwhile.
  std::string Scenario(const std::string& tail) const {
    return (GetParam().serial[8] == 'B' ? "600 1 on\n" : "600 11 on\n") + tail;
  }
  static constexpr int kCallTick = 4800;
};

// The stream ends 0.9 s into the call (a whole number of reads): the file holds every frame the
// family could take, behind a header that says so, and the device is marked offline.
TEST_P(Loss, UnplugDuringACallFinishesTheRecordingWithEverythingSent) {
  const FamilyCase& c = GetParam();
  auto& sent = Play(c.serial, Scenario("1500 - unplug\n"), false, true);
  Start();
  const fs::path file = One("0* - " + c.line + ".wav");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(ValidAudio(file, 6), sent.SentAudio(0, kCallTick + c.startTick, 12000 - c.lostTicks));
  EXPECT_TRUE(WaitUntil([&] { return RecordByte(Kind(), 0, 3) == '-'; }));
  EXPECT_TRUE(Files(root_.TempDataDir(), "3*").empty());
  EXPECT_EQ(Stop(), 0);
}

TEST_P(Loss, SigtermDuringACallFinishesTheRecordingWithEverythingTaken) {
  const FamilyCase& c = GetParam();
  auto& sent = Play(c.serial, Scenario(""), true);
  Start();
  ASSERT_TRUE(WaitUntil([&] {
    auto f = Files(root_.TempDataDir(), "3* - " + c.line + ".wav");
    return f.size() == 1 && fs::file_size(f[0]) >= 46 + 16000;
  }));
  EXPECT_EQ(Stop(), 0);
  EXPECT_TRUE(Files(root_.TempDataDir(), "3*").empty());
  const fs::path file = One("0* - " + c.line + ".wav", 1s);
  ASSERT_FALSE(file.empty());
  auto audio = ValidAudio(file, 6);
  ASSERT_GT(audio.size(), 16000u);
  const int start = kCallTick + c.startTick;
  EXPECT_EQ(audio, sent.SentAudio(0, start, start + static_cast<int>(audio.size() / 2)));
}

INSTANTIATE_TEST_SUITE_P(
    Families, Loss,
    ::testing::Values(FamilyCase{"QB", kQb, "1", 318, 0},
                      // The last frame waits for the sync pair that would end it.
                      FamilyCase{"QBX", kQbx, "1", 32, 1},
                      FamilyCase{"QC", kQc, "11", 32, 0},
                      // The 30 bytes of its answer at start shift its reads: the last 350 bytes
                      // of the stream are a short read, dropped, and line 11 loses 14 ticks.
                      FamilyCase{"QCX", kQcx, "11", 32, 14}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Digital, AQbLineWhoseNameIsRemovedMidCallGetsItsFinishedFile) {
  QbRecord(0, kQb, 0x55, 0x55, {"Line 1"});
  auto& sent = Play(kQb, "0 1 on\n", true);
  Start();
  ASSERT_FALSE(One("3* - 1.wav").empty());
  NameQbLine(0, 0, "");
  // Found at the next look at the record, within 5 s of frames.
  const fs::path file = One("0* - 1.wav");
  ASSERT_FALSE(file.empty());
  auto audio = ValidAudio(file, 6);
  EXPECT_EQ(audio, sent.SentAudio(0, 318, 318 + static_cast<int>(audio.size() / 2)));
  EXPECT_TRUE(Files(root_.TempDataDir(), "3*").empty());
  EXPECT_EQ(Stop(), 0);
}

}  // namespace
}  // namespace vl::test
