#include "manager/NoticeWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"
#include "manager/ManagerLog.h"
#include "tests/support/InstallRoot.h"

namespace vl {
namespace {

TEST(NoticeWriter, RingSkipsNamesStillWaitingForTheReader) {
  test::TempDir dir;
  setenv("VOCALON_LOCK_DIR", (dir / "locks").c_str(), 1);
  SetManagerLogPath((dir / "VLManager.log").string());
  std::ofstream((dir / "play2").string()) << "unread";
  NoticeWriter writer(dir.Path().string());
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string name;
    ASSERT_TRUE(writer.Write(std::string(260, 'n'), &name));
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"play1", "play3", "play4"}));
  EXPECT_EQ(test::ReadAll(dir / "play2"), "unread");
  EXPECT_EQ(test::ReadAll(dir / "play3"), std::string(260, 'n'));

  for (int i = 0; i < 86; ++i) writer.Write(std::string(260, 'n'));  // every name taken
  std::string name;
  ASSERT_TRUE(writer.Write(std::string(260, 'x'), &name));
  EXPECT_EQ(test::ReadAll(dir / name), std::string(260, 'x'));
  EXPECT_NE(test::ReadAll(dir / "VLManager.log").find("overwritten"), std::string::npos);
}

}  // namespace
}  // namespace vl
