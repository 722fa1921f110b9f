// Retention on a real store and Records.db, dated around an injected today, with an injected
// disk size.
#include "manager/DeleteFileTh.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "common/CallsSchema.h"
#include "common/Names.h"
#include "common/RecordInfoBlock.h"
#include "common/platform/Cp1251.h"
#include "manager/ManagerLog.h"
#include "manager/MoveFile.h"
#include "manager/tests/ManagerFixture.h"
#include "tests/support/TempDir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::sys_days;

class FixedDisk final : public DiskSize {
 public:
  explicit FixedDisk(std::uint64_t bytes) : bytes_(bytes) {}
  std::optional<std::uint64_t> TotalBytes(const fs::path&) const override { return bytes_; }

 private:
  std::uint64_t bytes_;
};

// A file that not even root may delete while it is set (ext4's immutable flag).
class Undeletable {
 public:
  explicit Undeletable(fs::path path) : path_(std::move(path)) { ok_ = Set(true); }
  ~Undeletable() {
    if (ok_) Set(false);
  }
  bool ok() const { return ok_; }

 private:
  bool Set(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
  }
  fs::path path_;
  bool ok_ = false;
};

class Retention : public ::testing::Test {
 protected:
  Retention() {
    SetManagerLogPath((dir.Path() / "VLManager.log").string());
    fs::create_directories(voice);
    fs::create_directories(locks);
    EXPECT_TRUE(CreateRecordsDatabase(RecordsDbPath(dir.Path().string())));
    ManagerSettings s;
    s.databaseMode = true;
    s.databaseFolder = dir.Path().string();
    settings.Set(s);
    const LocalTime t = ToLocalTime(clock.WallNow());
    today = sys_days(std::chrono::year{t.year} / t.month / t.day);
  }
  ~Retention() override { SetManagerLogPath({}); }

  std::string Day(int offset) const {
    const std::chrono::year_month_day d(today + days(offset));
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return text;
  }

  // A stored recording (line name UTF-8, time "hh mm ss") with its row.
  fs::path Store(const std::string& day, const std::string& line, const std::string& time, std::size_t audio = 1000,
                 char keep = kKeepMarkFree, const std::string& extensions = "201", bool row = true) {
    const fs::path folder = voice / day;
    fs::create_directories(folder);
    const fs::path path = folder / StoredRecordingName(Utf8ToCp1251(line), time);
    std::string tail = MakeStoredTail(BuildRecordInfoBlock("555", extensions, ""));
    tail[0] = keep;
    std::ofstream(path, std::ios::binary) << std::string(audio, '\x55') << tail;
    if (row) Row(Utf8ToCp1251(line), day, time, extensions.substr(0, extensions.find(',')), 0);
    return path;
  }
  // co: CP1251, as the mover writes it.
  void Row(const std::string& co, const std::string& day, std::string time, const std::string& ext, int iext) {
    time[2] = time[5] = ':';
    SqliteDb db = OpenRecordsDatabase(RecordsDbPath(dir.Path().string()), false);
    std::string error;
    ASSERT_TRUE(InsertCallRow(db.get(), {co, day, time, "00 00 10", ext, iext, "555", ""}, &error)) << error;
  }
  // "CO DATE TIME EXT" of every row left.
  std::set<std::string> Rows() const {
    std::set<std::string> out;
    for (const test::CallsRow& r : test::ReadCalls(RecordsDbPath(dir.Path().string())))
      out.insert(r.co + " " + r.date + " " + r.time + " " + r.ext);
    return out;
  }
  RetentionPass Pass(std::int32_t keepDays, std::int32_t percent, std::uint64_t disk = 0) {
    FixedDisk disks(disk);
    DeleteFileTh th({keepDays, percent, storage.string()}, settings, disks, clock, locks);
    return th.RunPass();
  }

  test::TempDir dir;
  fs::path storage = dir.Path() / "store";
  fs::path voice = storage / std::string(names::kVoiceData);
  fs::path locks = dir.Path() / "locks";
  SettingsStore settings;
  ManualClock clock;
  sys_days today;
};

TEST_F(Retention, AgeRuleEmptiesPastDaysOnlyAndKeepsWhatIsMarked) {
  const fs::path old1 = Store(Day(-31), "Line 1", "10 00 00");
  const fs::path kept = Store(Day(-31), "Line 2", "10 05 00", 1000, kKeepMarkKept);
  const fs::path slashed = Store(Day(-31), "A/B:1", "10 10 00");
  const fs::path cyrillic = Store(Day(-40), "Линия 1", "09 00 00");
  const fs::path young = Store(Day(-29), "Line 1", "11 00 00");
  const fs::path future = Store(Day(40), "Line 1", "12 00 00");  // a clock set back must not empty it
  const fs::path notDate = Store("2026x101", "Line 1", "12 00 00", 1000, kKeepMarkFree, "201", false);
  const fs::path badDate = Store("20261399", "Line 1", "12 00 00", 1000, kKeepMarkFree, "201", false);
  // Links out of the store: a day folder and a file.
  const fs::path outside = dir.Path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "Line 9100000.wav") << std::string(1000, 'x') << MakeStoredTail(BuildRecordInfoBlock("", "", ""));
  fs::create_directory_symlink(outside, voice / Day(-50));
  fs::create_symlink(outside / "Line 9100000.wav", voice / Day(-31) / "Line 8100000.wav");
  EXPECT_EQ(fs::path(slashed).filename(), "A0B01101000.wav");

  const RetentionPass pass = Pass(30, 100);
  EXPECT_FALSE(fs::exists(old1));
  EXPECT_FALSE(fs::exists(slashed));
  EXPECT_FALSE(fs::exists(cyrillic.parent_path()));  // emptied, then removed
  for (const fs::path& p : {kept, young, future, notDate, badDate}) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(outside / "Line 9100000.wav"));
  EXPECT_TRUE(fs::is_symlink(voice / Day(-50)));
  EXPECT_TRUE(fs::is_symlink(voice / Day(-31) / "Line 8100000.wav"));
  EXPECT_EQ(pass.deleted.size(), 3u);
  EXPECT_EQ(Rows(), (std::set<std::string>{"Line 2 " + Day(-31) + " 10:05:00 201", "Line 1 " + Day(-29) + " 11:00:00 201",
                                           "Line 1 " + Day(40) + " 12:00:00 201"}));
}

TEST_F(Retention, AFileThatCannotBeDeletedKeepsItsRow) {
  const fs::path stuck = Store(Day(-31), "Line 1", "10 00 00");
  const fs::path other = Store(Day(-31), "Line 2", "10 00 00");
  Undeletable hold(stuck);
  if (!hold.ok()) GTEST_SKIP() << "this file system cannot make a file undeletable";
  Pass(30, 100);
  EXPECT_TRUE(fs::exists(stuck));
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(Rows(), (std::set<std::string>{"Line 1 " + Day(-31) + " 10:00:00 201"}));
}

TEST_F(Retention, TheTransferRowsOfADeletedFileGoWithItAndNoOthers) {
  // A call kept in one file, passed from 201 to 202 and 203: its further parts a second
  // apart; the line's next recording starts at the third part's second.
  Store(Day(-31), "Line 3", "10 00 00", 1000, kKeepMarkFree, "201,202,203");
  Row("Line 3", Day(-31), "10 00 01", "202", 2);
  Row("Line 3", Day(-31), "10 00 02", "203", 2);
  const fs::path next = Store(Day(-31), "Line 3", "10 00 02", 1000, kKeepMarkKept, "301");
  Row("Line 3", Day(-31), "10 00 03", "302", 2);  // the next call's own transfer
  Pass(30, 100);
  EXPECT_TRUE(fs::exists(next));
  EXPECT_EQ(Rows(), (std::set<std::string>{"Line 3 " + Day(-31) + " 10:00:02 301", "Line 3 " + Day(-31) + " 10:00:03 302"}));
}

TEST_F(Retention, SizeRuleEmptiesTheOldestDaysUntilTheExcessIsDeleted) {
  for (bool stuckFirst : {false, true}) {
    SCOPED_TRACE(stuckFirst ? "a file of the oldest day cannot be deleted" : "every file deletable");
    fs::remove_all(voice);
    const std::size_t audio = 199800;  // 200,000 bytes a file with its tail
    const fs::path a1 = Store(Day(-3), "Line 1", "10 00 00", audio);
    const fs::path a2 = Store(Day(-3), "Line 2", "10 00 00", audio);
    const fs::path b = Store(Day(-2), "Line 1", "10 00 00", audio);
    const fs::path c = Store(Day(-1), "Line 1", "10 00 00", audio);
    const fs::path d = Store(Day(0), "Line 1", "10 00 00", audio);
    const fs::path noLine = Store(Day(-3), "", "11 00 00", 100);  // too short a name for this rule
    std::optional<Undeletable> hold;
    if (stuckFirst) {
      hold.emplace(a2);
      if (!hold->ok()) GTEST_SKIP() << "this file system cannot make a file undeletable";
    }
    // 1,000,300 bytes in a store allowed 500,000: the excess is 500,300.
    const RetentionPass pass = Pass(0, 50, 1000000);
    EXPECT_FALSE(fs::exists(a1));
    EXPECT_EQ(fs::exists(a2), stuckFirst);
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(noLine));
    // Counting what was deleted only, a stuck file makes the rule go one day further.
    EXPECT_EQ(fs::exists(c), !stuckFirst);
    EXPECT_TRUE(fs::exists(d));
    EXPECT_EQ(pass.freedBySize, 600000u);
  }
}

TEST_F(Retention, SizeRuleNeverEmptiesDaysToCome) {
  const fs::path past = Store(Day(-1), "Line 1", "10 00 00", 1000);
  const fs::path future = Store(Day(5), "Line 1", "10 00 00", 1000);
  Pass(0, 0, 1000000);
  EXPECT_FALSE(fs::exists(past));
  EXPECT_TRUE(fs::exists(future));
}

}  // namespace
}  // namespace vl
