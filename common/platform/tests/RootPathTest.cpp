#include "common/platform/RootPath.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vl {
namespace {

TEST(RootPath, FromExecutablePath) {
  struct Case {
    const char* exe;
    const char* name;
    const char* root;
  } cases[] = {
      {"/opt/Vocalon6/VLService/VLService", "VLManager", "/opt/Vocalon6/VLManager"},
      {"/opt/Vocalon6/VLService/VLService", "VLManager\\restart", "/opt/Vocalon6/VLManager/restart"},
      {"/opt/Vocalon6/VLService/VLService", "VLHttpServer\\", "/opt/Vocalon6/VLHttpServer/"},
      {"/opt/Vocalon6/VLService/VLService", "", "/opt/Vocalon6/"},
      {"/opt/Vocalon6/VLService/VLService", "a/b\\c", "/opt/Vocalon6/a/b/c"},
      {"/VLService/VLService", "VLManager", "/VLManager"},  // the root is '/'
      {"/VLService", "VLManager", "/VLManager"},            // no parent above '/'
      {"VLService/VLService", "VLManager", "VLService/VLManager"},  // a folder without '/' stands whole
      {"VLService", "VLManager", "VLManager"},                     // no folder at all
  };
  for (const auto& c : cases) EXPECT_EQ(RootPathFrom(c.exe, c.name), c.root) << c.exe << " + " << c.name;
}

TEST(RootPath, OfThisProgramIsTheParentOfItsFolder) {
  namespace fs = std::filesystem;
  fs::path exe = ExecutablePath();
  ASSERT_TRUE(exe.is_absolute());
  EXPECT_TRUE(fs::equivalent(exe, fs::read_symlink("/proc/self/exe")));
  EXPECT_EQ(ExecutableFolder(), exe.parent_path().string());
  EXPECT_EQ(RootPath("VLManager\\data"), (exe.parent_path().parent_path() / "VLManager/data").string());
}

}  // namespace
}  // namespace vl
