#include "manager/IntakeStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <optional>

#include "common/Names.h"
#include "common/platform/NamedMutex.h"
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
    e.publishNotice = [this](const std::string& staged) {
      if (!noticesWork_) return false;
      ++notices_;
      return std::filesystem::remove(staged);  // as the move into the ring does
    };
    e.writeRow = [this](const CallRow& row, bool resuming) {
      if (!rowsWork_) return false;
      // Only a resumed intake may meet its row again; it looks before inserting.
      EXPECT_TRUE(resuming || !rows_.count(row.co + row.time)) << "row inserted twice";
      rows_[row.co + row.time] = 1;
      return true;
    };
    e.report = [this](const std::string& message) { reports_.push_back(message); };
    e.step = [crashAt](IntakeStep s) {
      if (crashAt && s == *crashAt) throw Crash{};
    };
    return e;
  }
  // mode 0: linked, 1: converted (by a converter that copies the audio), 2: copied to another
  // file system.
  IntakeEffects ModeEffects(int mode, std::optional<IntakeStep> crashAt = {}) {
    IntakeEffects e = Effects(crashAt);
    if (mode == 1)
      e.convert = [](const std::string& source, const std::string& output, std::string*) {
        std::ofstream(output, std::ios::binary) << test::ReadAll(source);
        return true;
      };
    return e;
  }
  void Reset() {
    fs::remove(day_ / "Line1103005.wav");
    notices_ = 0;
    rows_.clear();
    reports_.clear();
  }

  test::TempDir dir_;
  fs::path day_;
  std::string shm_;
  int notices_ = 0;
  bool rowsWork_ = true;
  bool noticesWork_ = true;
  std::map<std::string, int> rows_;
  std::vector<std::string> reports_;
};

const IntakeStep kSteps[] = {IntakeStep::JournalWritten, IntakeStep::Staged,      IntakeStep::Tailed,
                             IntakeStep::Renamed,        IntakeStep::RowsWritten, IntakeStep::NoticePublished,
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

// Killed at any step, and killed again at any step of what the next start does about it: once
// everything has run to its end the recording is stored once, with one tail, row and notice.
TEST_F(IntakeStoreTest, KilledAtAnyStepAndAgainWhileResumingEndsStoredOnce) {
  for (int mode : {0, 1, 2}) {
    if (mode == 2 && !UseOtherFileSystem()) continue;
    for (IntakeStep first : kSteps) {
      for (std::optional<IntakeStep> second : std::vector<std::optional<IntakeStep>>{std::nullopt, IntakeStep::Tailed,
                                                                                     IntakeStep::Renamed, IntakeStep::RowsWritten,
                                                                                     IntakeStep::NoticePublished}) {
        SCOPED_TRACE("mode " + std::to_string(mode) + ", killed at " + std::to_string(static_cast<int>(first)) +
                     " then at " + (second ? std::to_string(static_cast<int>(*second)) : "none"));
        std::string audio(9000, 'A');
        IntakeRequest r = Request("0rec.wav", audio);
        EXPECT_THROW(StoreRecording(r, ModeEffects(mode, first)), Crash);
        EXPECT_TRUE(HasOpenIntake(r.tempData, "0rec.wav"));
        // What a start does: resume the journal (killed again, maybe), then once more; a
        // rolled back intake takes the recording in anew.
        for (std::optional<IntakeStep> crash : {second, std::optional<IntakeStep>()}) {
          if (!HasOpenIntake(r.tempData, "0rec.wav")) break;
          try {
            if (ResumeIntake(r.tempData, "0rec.wav", ModeEffects(mode, crash)) == IntakeResult::RolledBack) {
              // Taken in anew from the recording as it was: no tail on it.
              EXPECT_EQ(test::ReadAll(dir_ / "TempData" / "0rec.wav"), audio);
              EXPECT_EQ(StoreRecording(r, ModeEffects(mode, crash)), IntakeResult::Stored) << testing::PrintToString(reports_);
            }
          } catch (const Crash&) {
          }
        }
        if (HasOpenIntake(r.tempData, "0rec.wav")) {
          EXPECT_EQ(ResumeIntake(r.tempData, "0rec.wav", ModeEffects(mode)), IntakeResult::Stored);
        }
        ExpectStoredOnce(dir_ / "TempData", day_, "0rec.wav", audio, notices_, rows_.size());
        Reset();
      }
    }
  }
}

// A row or a notice that cannot be written keeps the intake open and the recording unannounced;
// the next resume writes it.
TEST_F(IntakeStoreTest, RowOrNoticeThatWaitsKeepsTheIntakeOpenUntilItIsWritten) {
  for (bool rowFails : {true, false}) {
    SCOPED_TRACE(rowFails ? "row" : "notice");
    std::string audio(9000, 'A');
    IntakeRequest r = Request("0rec.wav", audio);
    rowsWork_ = !rowFails;
    noticesWork_ = false;
    EXPECT_EQ(StoreRecording(r, Effects()), IntakeResult::Pending);
    EXPECT_EQ(ResumeIntake(r.tempData, "0rec.wav", Effects()), IntakeResult::Pending);
    EXPECT_TRUE(HasOpenIntake(r.tempData, "0rec.wav"));
    EXPECT_EQ(notices_, 0);
    EXPECT_EQ(rows_.size(), rowFails ? 0u : 1u);
    EXPECT_EQ(test::ReadAll(day_ / "Line1103005.wav"), audio + std::string(200, 'T'));
    rowsWork_ = noticesWork_ = true;
    EXPECT_EQ(ResumeIntake(r.tempData, "0rec.wav", Effects()), IntakeResult::Stored);
    ExpectStoredOnce(dir_ / "TempData", day_, "0rec.wav", audio, notices_, rows_.size());
    Reset();
  }
}

// The stored file went after the intake was cut short (an operator, retention): the tail it
// shared with the recording is cut off, and the recording is taken in anew as it was.
TEST_F(IntakeStoreTest, ResumeWithNeitherFileCutsTheSharedTailOffTheRecording) {
  std::string audio(9000, 'A');
  IntakeRequest r = Request("0rec.wav", audio);
  EXPECT_THROW(StoreRecording(r, Effects(IntakeStep::Renamed)), Crash);
  EXPECT_EQ(test::ReadAll(dir_ / "TempData" / "0rec.wav").size(), audio.size() + 200);
  fs::remove(day_ / r.storedName);
  EXPECT_EQ(ResumeIntake(r.tempData, "0rec.wav", Effects()), IntakeResult::RolledBack);
  EXPECT_EQ(test::ReadAll(dir_ / "TempData" / "0rec.wav"), audio);
  EXPECT_FALSE(HasOpenIntake(r.tempData, "0rec.wav"));
}

TEST_F(IntakeStoreTest, LeftoversOfJournalWritesGoAndStagedNoticesOfOpenIntakesStay) {
  IntakeRequest r = Request("0rec.wav", std::string(9000, 'A'));
  EXPECT_THROW(StoreRecording(r, Effects(IntakeStep::Renamed)), Crash);  // its notice is staged
  fs::path journals = dir_ / "TempData" / ".intake";
  ASSERT_TRUE(fs::exists(journals / ".0rec.wav.notice"));
  for (const char* name : {".0gone.wav.notice", ".0rec.wav.12345.7", "..0rec.wav.notice.12345.8"})
    std::ofstream(journals / name) << "x";
  ClearIntakeLeftovers(r.tempData);
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(journals)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".0rec.wav.notice", "0rec.wav"}));
  EXPECT_EQ(OpenIntakes(r.tempData), std::vector<std::string>{"0rec.wav"});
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
  e.convert = [](const std::string&, const std::string& output, std::string* error) {
    std::ofstream(output) << "half";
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
  e.convert = [&](const std::string& source, const std::string& output, std::string*) {
    EXPECT_EQ(fs::path(output).parent_path(), day_);
    EXPECT_EQ(fs::path(output).filename().string()[0], '.');
    // Converted outside the store's lock: the other movers, retention and the server's scans
    // go on meanwhile.
    NamedMutex store(names::kStoreLock);
    EXPECT_TRUE(store.TryLock(std::chrono::milliseconds(0)));
    std::ofstream(output, std::ios::binary) << "converted";
    return fs::exists(source);
  };
  EXPECT_EQ(StoreRecording(r, e), IntakeResult::Stored);
  EXPECT_EQ(test::ReadAll(day_ / "Line1103005.wav"), "converted" + std::string(200, 'T'));
  EXPECT_FALSE(fs::exists(dir_ / "TempData" / "0rec.wav"));
}

}  // namespace
}  // namespace vl
