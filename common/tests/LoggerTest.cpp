#include "common/Logger.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <thread>
#include <vector>

#include "tests/support/InstallRoot.h"
#include "tests/support/TempDir.h"

namespace vl {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = getenv("TZ")) savedTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  static constexpr auto kWhen = sys_days{year{2024} / 3 / 5} + hours(7) + minutes(8) + seconds(9);
  std::optional<std::string> savedTz_;
};

TEST_F(LoggerTest, LinesNameTheirWriterOrStartWithTheMessage) {
  struct Case {
    std::string_view who, message, line;
  } cases[] = {
      {"KORVID_QT101603", "Ошибка передачи данных.", "05.03.2024 07:08:09 KORVID_QT101603 - Ошибка передачи данных.\n"},
      {"push", "", "05.03.2024 07:08:09 push - \n"},
      {"", "Interfaces: 2", "05.03.2024 07:08:09 Interfaces: 2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogLine(kWhen, c.who, c.message), c.line);
  EXPECT_EQ(LogTimeText(sys_days{year{1999} / 12 / 31} + hours(23) + minutes(59) + seconds(59)),
            "31.12.1999 23:59:59");
}

// A log that cannot be opened is tried again after the pause: a folder that appears meanwhile
// gets the line; once the attempts are spent the line is dropped.
TEST_F(LoggerTest, BusyLogIsRetriedOnTheClockThenDropped) {
  test::TempDir dir;
  ManualClock clock(kWhen);
  Logger log(dir / "later/VLManager.log", {}, clock);
  bool written = false;
  std::thread writer([&] { written = log.Write("", "kept", 3); });
  clock.WaitForSleepers(1);
  fs::create_directory(dir / "later");
  clock.Advance(kLogRetryPause);
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(test::ReadAll(dir / "later/VLManager.log"), "05.03.2024 07:08:09 kept\n");

  Logger lost(dir / "missing/x.log", {}, clock);
  std::thread loser([&] { written = lost.Write("x", "lost", 2); });
  clock.WaitForSleepers(1);
  clock.Advance(kLogRetryPause);
  loser.join();
  EXPECT_FALSE(written);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(LoggerTest, TestOutputTakesTheLinesInPlaceOfTheFile) {
  test::TempDir dir;
  ManualClock clock(kWhen);
  Logger log(dir / "VLHttp.log", {}, clock);
  std::vector<std::string> taken;
  log.SetOutput([&](std::string_view text) { taken.emplace_back(text); });
  log.Write("login", "127.0.0.1: refused");
  log.Append("raw text\n");
  EXPECT_EQ(taken, (std::vector<std::string>{"05.03.2024 07:08:09 login - 127.0.0.1: refused\n", "raw text\n"}));
  EXPECT_FALSE(fs::exists(dir / "VLHttp.log"));

  log.SetOutput({});
  log.Write("login", "to the file");
  EXPECT_EQ(test::ReadAll(dir / "VLHttp.log"), "05.03.2024 07:08:09 login - to the file\n");
}

TEST_F(LoggerTest, StandardErrorTakesWhatNoFileTakesWhenAsked) {
  test::TempDir dir;
  ManualClock clock(kWhen);
  Logger quiet(dir / "missing/a.log", {}, clock);
  Logger fallback(dir / "missing/b.log", {.standardErrorFallback = true}, clock);
  Logger noFile({}, {.standardErrorFallback = true}, clock);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(quiet.Write("a", "dropped"));
  EXPECT_TRUE(fallback.Write("b", "shown"));
  EXPECT_TRUE(noFile.Write("c", "shown too"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "05.03.2024 07:08:09 b - shown\n05.03.2024 07:08:09 c - shown too\n");
}

}  // namespace
}  // namespace vl
