// Start-up pieces of the service: install layout guard, folder clean-up, ipext.txt, log lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "service/InstallLayout.h"
#include "service/IpExtensions.h"
#include "service/ServiceLog.h"
#include "service/StartupCleanup.h"
#include "tests/support/InstallRoot.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

TEST(IpExtensions, ParsesLinesAsTheFileHasThem) {
  struct Case {
    const char* bytes;
    std::vector<pai> expected;
  };
  const Case cases[] = {
      {"10.0.0.5 201 Main desk\r\n", {{"10.0.0.5", "201 Main desk"}}},
      {"10.0.0.5 201\r\n10.0.0.6 202", {{"10.0.0.5", "201"}, {"10.0.0.6", "202"}}},
      {"10.0.0.7\r\n", {{"10.0.0.7", ""}}},
      {"\r\n", {{"", ""}}},
      {"a  b\r\n", {{"a", " b"}}},  // only the first blank separates; nothing is trimmed
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIpExtensions(c.bytes), c.expected) << c.bytes;
}

TEST(InstallLayout, OnlyAVLServiceFolderBesideVLManagerMayBeCleaned) {
  test::InstallRoot root;
  EXPECT_FALSE(CheckInstallLayout(root.ServiceDir()));
  EXPECT_FALSE(CheckInstallLayout(root.ServiceDir() / ""));
  fs::create_directories(root / "bin");
  EXPECT_TRUE(CheckInstallLayout(root / "bin"));
  fs::create_directories(root / "other/VLService");
  EXPECT_TRUE(CheckInstallLayout(root / "other/VLService"));
  EXPECT_TRUE(CheckInstallLayout(root / "vlservice"));
}

TEST(StartupCleanup, SparesExactlyTheProgramsShortNamesAndFolders) {
  test::InstallRoot root;
  for (const char* f : {"VLHttp", "VLCti", "vlhttp", "VLHttp.exe", "VLCti ", "abcd", "abcde", ".numberqt1"})
    root.WriteFile(std::string("VLHttpServer/") + f, "x");
  fs::create_directories(root.ServerDir() / "folder");
  CleanProgramFolder(root.ServerDir(), {"VLHttp", "VLCti"});
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root.ServerDir())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"VLCti", "VLHttp", "abcd", "folder"}));
}

TEST(ServiceLog, AppendsWholeUtf8LinesAndDropsThemWhenTheFolderIsMissing) {
  test::InstallRoot root;
  auto when = std::chrono::system_clock::now();
  std::string line = LogLine(when, "KORVID_QT101603", "Ошибка передачи данных.");
  EXPECT_TRUE(line.ends_with(" KORVID_QT101603 - Ошибка передачи данных.\n"));
  EXPECT_EQ(line.size(), 19 + 1 + 15 + 3 + std::string("Ошибка передачи данных.").size() + 1);
  EXPECT_EQ(line[2], '.');
  EXPECT_EQ(line[13], ':');

  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) AppendServiceLog(root.ManagerDir(), "T" + std::to_string(t), "message");
    });
  for (auto& w : writers) w.join();
  std::ifstream in(root.ManagerDir() / "VLService.log");
  int lines = 0;
  for (std::string l; std::getline(in, l); ++lines) EXPECT_TRUE(l.ends_with(" - message")) << l;
  EXPECT_EQ(lines, 200);

  EXPECT_FALSE(AppendServiceLog(root / "missing", "x", "lost", 3));
  EXPECT_FALSE(AppendServiceLogOnce(root / "missing", "x", "lost"));
}

}  // namespace
}  // namespace vl
