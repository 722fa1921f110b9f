// Recordings in progress: the QT line writer, the finishing rename and the finishing of
// recordings whose writer is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/DeviceFileAccess.h"
#include "common/ShippedDeviceFiles.h"
#include "common/WavHeader.h"
#include "service/LeftoverRecordings.h"
#include "service/QtLineRecording.h"
#include "service/RenFileThread.h"
#include "tests/support/InstallRoot.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

struct Logged {
  std::mutex mutex;
  std::vector<std::string> lines;
  LogSink Sink() {
    return [this](std::string_view who, std::string_view message) {
      std::lock_guard lock(mutex);
      lines.push_back(std::string(who) + " - " + std::string(message));
    };
  }
  bool Has(std::string_view text) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

std::vector<std::uint8_t> Bytes(const fs::path& file) {
  std::string s = test::ReadAll(file);
  return {s.begin(), s.end()};
}

// Audio of a recording whose header must describe exactly what it holds.
std::vector<std::uint8_t> Audio(const fs::path& file) {
  auto bytes = Bytes(file);
  auto header = ParseRecordingHeader(bytes);
  EXPECT_TRUE(header);
  if (!header) return {};
  EXPECT_EQ(header->dataSize + header->headerSize, bytes.size());
  EXPECT_EQ(header->riffSize + 8, bytes.size());
  return {bytes.begin() + static_cast<std::ptrdiff_t>(header->headerSize), bytes.end()};
}

class QtRecording : public ::testing::Test {
 protected:
  QtLineRecording Make() {
    return QtLineRecording(root_.TempDataDir(), "KORVID_QT101603", 2, log_.Sink(),
                           [this](const fs::path& p) { finished_.push_back(p); }, clock_);
  }
  test::InstallRoot root_;
  Logged log_;
  ManualClock clock_;
  std::vector<fs::path> finished_;
};

TEST_F(QtRecording, EveryAppendLeavesAValidFileAndTheFinishWritesTheRest) {
  auto rec = Make();
  rec.StartEmpty();
  ASSERT_TRUE(rec.Open());
  EXPECT_TRUE(Audio(rec.Path()).empty());
  std::vector<std::uint8_t> sent;
  // Five seconds and a bit: the 32000-byte ring wraps on the way.
  for (std::uint32_t i = 0; i < 5 * 8000 + 1234; ++i) {
    auto x = static_cast<std::uint8_t>(i * 7);
    sent.push_back(x);
    rec.AddSample(x);
    if (i + 1 == 3 * 8000) {
      EXPECT_EQ(Audio(rec.Path()).size(), 3u * 8000);
    }
  }
  fs::path path = rec.Path();
  EXPECT_EQ(Audio(path).size(), 5u * 8000);
  rec.Finish();
  EXPECT_FALSE(rec.Open());
  ASSERT_EQ(finished_, std::vector<fs::path>{path});
  EXPECT_EQ(Audio(path), sent);
  EXPECT_TRUE(path.filename().string().starts_with("301.01.2024 "));
  EXPECT_TRUE(path.filename().string().ends_with(" KORVID_QT101603 - 2.wav"));
}

TEST_F(QtRecording, ShortCallStartedWithAudioCarriesTheExactCount) {
  auto rec = Make();
  std::vector<std::uint8_t> pre(3000, 0x42);
  rec.StartWithAudio(pre);
  EXPECT_EQ(Audio(rec.Path()), pre);
  for (int i = 0; i < 100; ++i) rec.AddSample(0x10);
  fs::path path = rec.Path();
  rec.Finish();
  pre.resize(pre.size() + 100, 0x10);  // not insert: GCC 12 takes it for a copy out of bounds
  EXPECT_EQ(Audio(path), pre);
}

TEST_F(QtRecording, AFailedAppendIsLoggedAndNotCountedLater) {
  auto rec = Make();
  rec.StartEmpty();
  fs::path path = rec.Path();
  fs::remove(path);
  for (int i = 0; i < 8000; ++i) rec.AddSample(1);
  EXPECT_TRUE(log_.Has("Ошибка записи файла " + path.string()));
  // The file comes back (an operator restored it): later audio keeps the header honest.
  auto header = BuildPcmHeader(0);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), header.size());
  for (int i = 0; i < 500; ++i) rec.AddSample(2);
  rec.Finish();
  EXPECT_EQ(Audio(path), std::vector<std::uint8_t>(500, 2));
}

class Rename : public ::testing::Test {
 protected:
  test::InstallRoot root_;
  Logged log_;
  SystemClock& clock_ = SystemClock::Instance();
  std::string name_ = "301.02.2024 10 11 12 KORVID_QT101603 - 1.wav";
};

TEST_F(Rename, GivesTheFinishedMarkWithoutReplacingAnything) {
  root_.WriteFile("VLManager/TempData/" + name_, "new");
  EXPECT_EQ(FinishRename(root_.TempDataDir(), name_, log_.Sink(), clock_), RenameOutcome::Renamed);
  EXPECT_EQ(root_.ReadFile("VLManager/TempData/0" + name_.substr(1)), "new");

  // The same name again while VLManager has not taken the first: nothing is overwritten.
  root_.WriteFile("VLManager/TempData/" + name_, "newer");
  EXPECT_EQ(FinishRename(root_.TempDataDir(), name_, log_.Sink(), clock_), RenameOutcome::TargetExists);
  EXPECT_EQ(root_.ReadFile("VLManager/TempData/0" + name_.substr(1)), "new");
  EXPECT_EQ(root_.ReadFile("VLManager/TempData/" + name_), "newer");
  EXPECT_TRUE(log_.Has("уже существует"));
}

TEST_F(Rename, GivesUpOnAVanishedFileAndIgnoresShortNames) {
  EXPECT_EQ(FinishRename(root_.TempDataDir(), name_, log_.Sink(), clock_), RenameOutcome::SourceGone);
  EXPECT_TRUE(log_.Has("исчез"));
  root_.WriteFile("VLManager/TempData/3abcdef", "x");
  EXPECT_EQ(FinishRename(root_.TempDataDir(), "3abcdef", log_.Sink(), clock_), RenameOutcome::NotARecording);
  EXPECT_TRUE(fs::exists(root_.TempDataDir() / "3abcdef"));

  RenameWorkers workers(log_.Sink(), clock_);
  root_.WriteFile("VLManager/TempData/" + name_, "x");
  workers.Start(root_.TempDataDir() / name_);
  workers.WaitAll();
  EXPECT_TRUE(fs::exists(root_.TempDataDir() / ("0" + name_.substr(1))));
}

TEST(RecordingSerial, ReadsTheSerialWhereVLManagerDoes) {
  EXPECT_EQ(RecordingSerial("301.02.2024 10 11 12 KORVID_QT101603 - 1.wav"), "KORVID_QT101603");
  EXPECT_EQ(RecordingSerial("301.02.2024 10 11 1 KORVID_QT101603 - 1.wav"), "KORVID_QT101603");
  EXPECT_EQ(RecordingSerial(std::string(41, 'x')), std::nullopt);
}

class Leftovers : public ::testing::Test {
 protected:
  void Write(const std::string& name, std::span<const std::uint8_t> header, std::size_t audio) {
    std::string bytes(header.begin(), header.end());
    bytes += std::string(audio, '\x55');
    root_.WriteFile("VLManager/TempData/" + name, bytes);
  }
  test::InstallRoot root_;
  Logged log_;
  SystemClock& clock_ = SystemClock::Instance();
};

TEST_F(Leftovers, DeviceLossFinishesOnlyThatSerialsRecordingsWithTrueSizes) {
  auto qt = ShippedDeviceFile(DeviceFileKind::Qb);
  root_.WriteFile("VLManager/QB", std::string(qt.begin(), qt.end()));
  const std::string own = "301.02.2024 10 11 12 KORVID_QB100007 - 7.wav";
  const std::string piece = "101.02.2024 10 11 12 KORVID_QB100007 - 8.wav";
  const std::string other = "301.02.2024 10 11 12 KORVID_QB100008 - 7.wav";
  // Lost before its first second: the creation header still announces eight seconds.
  Write(own, BuildStereoHeader(kTagAlaw, kStereoCreationDataSize), 3000);
  Write(piece, BuildStereoHeader(kTagAlaw, 100), 100);
  Write(other, BuildStereoHeader(kTagAlaw, kStereoCreationDataSize), 10);

  FinishDeviceRecordings(root_.ManagerDir(), DeviceFileKind::Qb, 2, "KORVID_QB100007", log_.Sink(), clock_);

  EXPECT_EQ(Audio(root_.TempDataDir() / ("0" + own.substr(1))).size(), 3000u);
  EXPECT_TRUE(fs::exists(root_.TempDataDir() / piece));
  EXPECT_TRUE(fs::exists(root_.TempDataDir() / other));
  auto record = ReadDeviceRecord(root_.ManagerDir() / "QB", DeviceFileKind::Qb, 2);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)[3], '-');
}

TEST_F(Leftovers, StartUpFinishesEveryLeftoverAndLeavesForeignFilesAlone) {
  const std::string a = "301.02.2024 10 11 12 KORVID_QT101603 - 1.wav";
  const std::string b = "301.02.2024 10 11 13 KORVID_QC100001 - 32.wav";
  Write(a, BuildPcmHeader(0), 12345);
  Write(b, BuildStereoHeader(kTagAlaw, kStereoCreationDataSize), 0);
  root_.WriteFile("VLManager/TempData/301.02.2024 10 11 14 KORVID_QT101603 - 2.wav", "not a wav file at all, really");
  root_.WriteFile("VLManager/TempData/play12", "notice");

  EXPECT_EQ(FinishLeftoverRecordings(root_.TempDataDir(), log_.Sink(), clock_), 2);
  EXPECT_EQ(Audio(root_.TempDataDir() / ("0" + a.substr(1))).size(), 12345u);
  EXPECT_EQ(Audio(root_.TempDataDir() / ("0" + b.substr(1))).size(), 0u);
  EXPECT_TRUE(fs::exists(root_.TempDataDir() / "301.02.2024 10 11 14 KORVID_QT101603 - 2.wav"));
  EXPECT_TRUE(log_.Has("Ошибка конца записи файла"));
  EXPECT_TRUE(fs::exists(root_.TempDataDir() / "play12"));
}

}  // namespace
}  // namespace vl

#include "common/NumberFile.h"
#include "service/LineFiles.h"

namespace vl {
namespace {

TEST(LineFiles, NumberFilesGoToBothFoldersAndNoticesToTheServerOnly) {
  test::InstallRoot root;
  LineFileCounters counters;
  LineFiles files(root.ServerDir(), root.ServiceDir(), "KORVID_QT101603", counters);
  files.WriteNumberFile("123456", true, 2);
  files.WriteNumberFile(std::string(60, '7'), false, 4);  // a dialled number that ran on
  files.WriteRingingFile(1);
  files.WriteLineFreeFile(1);
  auto list = [](const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  auto server = list(root.ServerDir());
  auto service = list(root.ServiceDir());
  ASSERT_EQ(server.size(), 4u);
  ASSERT_EQ(service.size(), 2u);
  EXPECT_TRUE(server[0].starts_with("iumberqtKORVID_QT1016031"));
  EXPECT_TRUE(server[1].starts_with("mumberqtKORVID_QT1016031"));
  EXPECT_TRUE(server[2].starts_with("numberqtKORVID_QT1016032"));
  EXPECT_TRUE(server[3].starts_with("numberqtKORVID_QT1016034"));
  EXPECT_EQ(service[0], server[2]);
  EXPECT_EQ(test::ReadAll(root.ServerDir() / server[2]), std::string("\x07i123456"));
  EXPECT_EQ(test::ReadAll(root.ServiceDir() / service[1]), "\x33o" + std::string(50, '7'));
  EXPECT_EQ(test::ReadAll(root.ServerDir() / server[0]), std::string(1, '\0'));
}

TEST(LineFiles, DevicesOfOneProcessCountTogether) {
  test::InstallRoot root;
  LineFileCounters shared;
  LineFiles first(root.ServerDir(), root.ServiceDir(), "KORVID_QT101603", shared);
  LineFiles second(root.ServerDir(), root.ServiceDir(), "KORVID_QT101604", shared);
  first.WriteRingingFile(0);
  second.WriteRingingFile(0);
  first.WriteRingingFile(0);
  // Another process (another set of counters) starts again at 1.
  LineFileCounters other;
  LineFiles third(root.ServerDir(), root.ServiceDir(), "KORVID_QT101605", other);
  third.WriteRingingFile(0);
  for (const char* name : {"iumberqtKORVID_QT10160301", "iumberqtKORVID_QT10160402", "iumberqtKORVID_QT10160303",
                           "iumberqtKORVID_QT10160501"})
    EXPECT_TRUE(fs::exists(root.ServerDir() / name)) << name;
}

}  // namespace
}  // namespace vl
