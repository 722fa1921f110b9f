#include "manager/IntakeStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/TempDir.h"
#include "tests/support/InstallRoot.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

struct Crash {};

// A TempData and a day folder (optionally on another file system), with effects that count.
class IntakeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VOCALON_LOCK_DIR", (dir_ / "locks").c_str(), 1);
    fs::create_directories(dir_ / "TempData");
    day_ = dir_ / "VoiceData" / "20261217";
    fs::create_directories(day_);
  }
  bool UseOtherFileSystem() {
    std::string tmpl = "/dev/shm/vocalon-intake-XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;
    shm_ = tmpl;
    struct stat a, b;
    stat(shm_.c_str(), &a);
    stat(dir_.Path().c_str(), &b);
    day_ = shm_;
    return a.st_dev != b.st_dev;
  }
  void TearDown() override {
    if (!shm_.empty()) fs::remove_all(shm_);
  }
  IntakeRequest Request(const std::string& source, const std::string& audio) {
    std::ofstream((dir_ / "TempData" / source).string(), std::ios::binary) << audio;
    IntakeRequest r;
    r.tempData = (dir_ / "TempData").string();
    r.sourceName = source;
    r.dayFolder = day_.string();
    r.storedName = "Line1103005.wav";
    r.tail = std::string(200, 'T');
    r.notice = std::string(260, 'N');
    r.rows = {CallRow{"Line1", "20261217", "10:30:05", "00:00:03", "", 0, "", ""}};
    return r;
  }
  IntakeEffects Effects(std::optional<IntakeStep> crashAt = {}) {
    IntakeEffects e;
    e.writeNotice = [this](const std::string&) { return ++notices_, true; };
    e.writeRow = [this](const CallRow& row, bool recovering) {
      // Only a recovering intake may meet its row again; it looks before inserting.
      EXPECT_TRUE(recovering || !rows_.count(row.co + row.time)) << "row inserted twice";
      rows_[row.co + row.time] = 1;
      return true;
    };
    e.step = [crashAt](IntakeStep s) {
      if (crashAt && s == *crashAt) throw Crash{};
    };
    return e;
  }

  test::TempDir dir_;
  fs::path day_;
  std::string shm_;
  int notices_ = 0;
  std::map<std::string, int> rows_;
};

const IntakeStep kSteps[] = {IntakeStep::JournalWritten, IntakeStep::Staged,      IntakeStep::Tailed,
                             IntakeStep::Renamed,        IntakeStep::Noticed,     IntakeStep::RowsWritten,
                             IntakeStep::SourceGone};

void ExpectStoredOnce(const fs::path& tempData, const fs::path& day, const std::string& source,
                      const std::string& audio, int notices, size_t rows) {
  EXPECT_EQ(test::ReadAll(day / "Line1103005.wav"), audio + std::string(200, 'T'));
  EXPECT_FALSE(fs::exists(tempData / source));
  for (auto& e : fs::directory_iterator(day)) EXPECT_EQ(e.path().filename(), "Line1103005.wav");
  EXPECT_TRUE(fs::is_empty(tempData / ".intake"));
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(rows, 1u);
}

TEST_F(IntakeStoreTest, CrashAtAnyStepEndsStoredOnceAfterRecovery) {
  for (int mode : {0, 1, 2}) {  // rename, convert, copy to another file system
    if (mode == 2 && !UseOtherFileSystem()) continue;
    for (IntakeStep step : kSteps) {
      SCOPED_TRACE(std::to_string(static_cast<int>(step)) + " mode " + std::to_string(mode));
      std::string audio(9000, 'A');
      IntakeRequest r = Request("0rec.wav", audio);
      auto withConversion = [&](IntakeEffects e) {
        // A converter that leaves the audio as it is, so the stored file reads the same.
        if (mode == 1)
          e.convert = [](const std::string& source, const std::string& stage, std::string*) {
            std::ofstream(stage + "/x.wav", std::ios::binary) << test::ReadAll(source) << std::string(200, 'T');
            return std::filesystem::remove(source);
          };
        return e;
      };
      EXPECT_THROW(StoreRecording(r, withConversion(Effects(step))), Crash);
      RecoverIntakes(r.tempData, withConversion(Effects()));
      // Rolled back intakes leave the recording to be taken in anew.
      if (fs::exists(dir_ / "TempData" / "0rec.wav") && !fs::exists(day_ / "Line1103005.wav")) {
        EXPECT_EQ(StoreRecording(r, withConversion(Effects())), IntakeResult::Stored);
      }
      ExpectStoredOnce(dir_ / "TempData", day_, "0rec.wav", audio, notices_, rows_.size());
      fs::remove(day_ / "Line1103005.wav");
      notices_ = 0;
      rows_.clear();
    }
  }
}

TEST_F(IntakeStoreTest, TakenNameFailsAndKeepsTheRecordingUntouchedWithoutNoticeOrRow) {
  for (bool existedBefore : {true, false}) {
    SCOPED_TRACE(existedBefore ? "taken before" : "taken while staging");
    std::string audio(9000, 'A');
    IntakeRequest r = Request("0rec.wav", audio);
    IntakeEffects e = Effects();
    if (existedBefore) {
      std::ofstream((day_ / r.storedName).string()) << "other";
    } else {
      e.step = [&](IntakeStep s) {
        if (s == IntakeStep::Tailed) std::ofstream((day_ / r.storedName).string()) << "other";
      };
    }
    EXPECT_EQ(StoreRecording(r, e), IntakeResult::Failed);
    EXPECT_EQ(test::ReadAll(dir_ / "TempData" / "0rec.wav"), audio);
    EXPECT_EQ(test::ReadAll(day_ / r.storedName), "other");
    EXPECT_EQ(notices_, 0);
    EXPECT_TRUE(rows_.empty());
    fs::remove(day_ / r.storedName);
  }
}

TEST_F(IntakeStoreTest, MissingDayFolderOrFailedConversionKeepsTheRecording) {
  std::string audio(9000, 'A');
  IntakeRequest r = Request("0rec.wav", audio);
  r.dayFolder = (dir_ / "nowhere").string();
  EXPECT_EQ(StoreRecording(r, Effects()), IntakeResult::Failed);
  EXPECT_EQ(test::ReadAll(dir_ / "TempData" / "0rec.wav"), audio);

  r.dayFolder = day_.string();
  IntakeEffects e = Effects();
  e.convert = [](const std::string&, const std::string&, std::string* error) {
    *error = "no codec";
    return false;
  };
  EXPECT_EQ(StoreRecording(r, e), IntakeResult::Failed);
  EXPECT_EQ(test::ReadAll(dir_ / "TempData" / "0rec.wav"), audio);
  EXPECT_TRUE(fs::is_empty(day_));
  EXPECT_EQ(notices_, 0);
}

TEST_F(IntakeStoreTest, ConvertedFileGetsTheTailAndTheRecordingGoesLast) {
  IntakeRequest r = Request("0rec.wav", std::string(9000, 'A'));
  IntakeEffects e = Effects();
  e.convert = [](const std::string& source, const std::string& stage, std::string*) {
    std::ofstream(stage + "/whatever.wav", std::ios::binary) << "converted" << std::string(200, 'T');
    return std::filesystem::remove(source);
  };
  EXPECT_EQ(StoreRecording(r, e), IntakeResult::Stored);
  EXPECT_EQ(test::ReadAll(day_ / "Line1103005.wav"), "converted" + std::string(200, 'T'));
  EXPECT_FALSE(fs::exists(dir_ / "TempData" / "0rec.wav"));
}

}  // namespace
}  // namespace vl
