#include "manager/NoticeWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/platform/Clock.h"
#include "tests/support/TempDir.h"
#include "manager/ManagerLog.h"
#include "tests/support/InstallRoot.h"

namespace vl {
namespace {

TEST(NoticeWriter, RingSkipsNamesStillWaitingForTheReaderAndNeverOverwritesOne) {
  test::TempDir dir;
  setenv("VOCALON_LOCK_DIR", (dir / "locks").c_str(), 1);
  SetManagerLogPath((dir / "VLManager.log").string());
  std::ofstream((dir / "play2").string()) << "unread";
  ManualClock clock;
  NoticeWriter writer(dir.Path().string(), std::chrono::seconds(2), clock);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string name;
    ASSERT_TRUE(writer.Write(std::string(260, 'n'), &name));
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"play1", "play3", "play4"}));
  EXPECT_EQ(test::ReadAll(dir / "play2"), "unread");
  EXPECT_EQ(test::ReadAll(dir / "play3"), std::string(260, 'n'));

  for (int i = 0; i < 86; ++i) ASSERT_TRUE(writer.Write(std::string(260, 'n')));  // every name taken
  // The first notice to meet the full ring waits for the reader, then gives up.
  std::string name;
  std::jthread waiting([&] { EXPECT_FALSE(writer.Write(std::string(260, 'x'), &name)); });
  clock.WaitForSleepers(1);
  clock.Advance(std::chrono::seconds(2));
  waiting.join();
  // The next ones give up at once (a wait here would never end: the clock stands still).
  EXPECT_FALSE(writer.Write(std::string(260, 'x'), &name));
  for (int i = 0; i < 90; ++i) EXPECT_NE(test::ReadAll(dir / ("play" + std::to_string(i))), std::string(260, 'x')) << i;
  std::string log = test::ReadAll(dir / "VLManager.log");
  EXPECT_EQ(log.find("waiting for its reader"), log.rfind("waiting for its reader")) << "said once";

  // The reader takes one: the next notice gets its name.
  std::filesystem::remove(dir / "play40");
  ASSERT_TRUE(writer.Write(std::string(260, 'x'), &name));
  EXPECT_EQ(name, "play40");
  EXPECT_EQ(test::ReadAll(dir / "play40"), std::string(260, 'x'));

  // Full again: a reader that frees a name within the wait gets the notice through.
  bool written = false;
  std::jthread again([&] { written = writer.Write(std::string(260, 'y'), &name); });
  clock.WaitForSleepers(1);
  std::filesystem::remove(dir / "play41");
  clock.Advance(std::chrono::milliseconds(20));
  again.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(name, "play41");
  EXPECT_EQ(test::ReadAll(dir / "play41"), std::string(260, 'y'));
}

}  // namespace
}  // namespace vl
