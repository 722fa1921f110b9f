// The console asked to end by the session or the launcher (SIGTERM, SIGHUP) closes in order:
// its private folder of recording copies goes with it and it ends with success.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/Names.h"
#include "common/platform/Process.h"
#include "tests/support/BuildTree.h"
#include "tests/support/RoadTools.h"
#include "tests/support/TempDir.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<fs::path> PrivateFolders(const fs::path& tmp) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(tmp, ec))
    if (e.path().filename().string().starts_with(names::kConsoleTempPrefix)) found.push_back(e.path());
  return found;
}

class ConsoleStop : public ::testing::TestWithParam<int> {};

TEST_P(ConsoleStop, RemovesItsPrivateFolderAndEndsWithSuccess) {
  TempDir dir;
  const fs::path tmp = dir.Path() / "tmp";
  fs::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  setenv(names::kRegistryFileEnv, (dir.Path() / "registry.ini").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt's own allocations outlive the program's end; leaks are not what this test looks at.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  SpawnOptions options;
  options.outputFile = dir.Path() / "console.log";
  std::error_code ec;
  ProcessHandle console = SpawnProcess(BuiltProgramsDir() / "VLConsole", {}, options, &ec);
  unsetenv("TMPDIR");
  ASSERT_TRUE(console.Valid()) << ec.message();

  ASSERT_TRUE(WaitUntil([&] { return PrivateFolders(tmp).size() == 1; }, 60s))
      << "the console made no private folder";
  const fs::path folder = PrivateFolders(tmp).front();
  ASSERT_TRUE(console.Signal(GetParam()));
  ASSERT_TRUE(console.Wait(60s)) << "the console did not end";
  ASSERT_TRUE(console.ExitStatus());
  EXPECT_EQ(*console.ExitStatus(), 0);
  EXPECT_FALSE(fs::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(, ConsoleStop, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return info.param == SIGTERM ? "Term" : "HangUp"; });

}  // namespace
}  // namespace vl::test
