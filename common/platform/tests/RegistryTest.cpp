#include "common/platform/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/platform/ExchangeFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/InstallRoot.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kKey = "SOFTWARE\\Vocalon4\\VLService";

TEST(Registry, MissingFileIsAnEmptyRegistry) {
  test::TempDir dir;
  Registry reg(dir / "registry.ini");
  EXPECT_EQ(reg.GetDword(kKey, "Port"), std::nullopt);
  EXPECT_EQ(reg.GetString(kKey, "Port"), std::nullopt);
  EXPECT_FALSE(reg.KeyExists(kKey));
  EXPECT_TRUE(reg.ValueNames(kKey).empty());
  EXPECT_FALSE(reg.DeleteValue(kKey, "Port"));
  EXPECT_FALSE(reg.DeleteKey(kKey));
}

TEST(Registry, RoundTripInTheFileLayout) {
  test::TempDir dir;
  Registry reg(dir / "registry.ini");
  EXPECT_FALSE(reg.SetDword(kKey, "Port", 5517));
  EXPECT_FALSE(reg.SetString(kKey, "Folder", "/srv/записи"));
  EXPECT_FALSE(reg.SetDword("SOFTWARE\\Vocalon4", "Max", 4294967295u));
  EXPECT_FALSE(reg.SetString(kKey, "Port", "text"));  // a value changes type in place
  EXPECT_FALSE(reg.SetDword(kKey, "Port", 5518));

  EXPECT_EQ(test::ReadAll(reg.File()),
            "[SOFTWARE\\Vocalon4\\VLService]\nPort=dword:5518\nFolder=str:/srv/записи\n\n"
            "[SOFTWARE\\Vocalon4]\nMax=dword:4294967295\n");
  Registry again(reg.File());
  EXPECT_EQ(again.GetDword(kKey, "Port"), 5518u);
  EXPECT_EQ(again.GetString(kKey, "Folder"), "/srv/записи");
  EXPECT_EQ(again.GetString(kKey, "Port"), std::nullopt);  // wrong type
  EXPECT_EQ(again.GetDword("software\\VOCALON4\\", "max"), 4294967295u);  // case, trailing '\'
  EXPECT_EQ(again.ValueNames(kKey), (std::vector<std::string>{"Port", "Folder"}));

  EXPECT_FALSE(again.DeleteValue(kKey, "PORT"));
  EXPECT_EQ(again.GetDword(kKey, "Port"), std::nullopt);
  EXPECT_EQ(again.GetString(kKey, "Folder"), "/srv/записи");
  EXPECT_FALSE(again.DeleteKey("SOFTWARE\\Vocalon4"));  // with its subkeys
  EXPECT_FALSE(again.KeyExists(kKey));
  EXPECT_EQ(test::ReadAll(reg.File()), "");
}

TEST(Registry, DeleteKeyKeepsSiblingsWithTheSamePrefix) {
  test::TempDir dir;
  Registry reg(dir / "registry.ini");
  ASSERT_FALSE(reg.SetDword("A\\B", "x", 1));
  ASSERT_FALSE(reg.SetDword("A\\BC", "x", 2));
  ASSERT_FALSE(reg.SetDword("A\\B\\C", "x", 3));
  EXPECT_FALSE(reg.DeleteKey("A\\B"));
  EXPECT_FALSE(reg.KeyExists("A\\B\\C"));
  EXPECT_EQ(reg.GetDword("A\\BC", "x"), 2u);
}

TEST(Registry, RefusesWhatWouldBreakTheFile) {
  test::TempDir dir;
  Registry reg(dir / "registry.ini");
  EXPECT_EQ(reg.SetString(kKey, "a", "two\nlines"), std::errc::invalid_argument);
  EXPECT_EQ(reg.SetString(kKey, "a=b", "x"), std::errc::invalid_argument);
  EXPECT_EQ(reg.SetString(kKey, "[a", "x"), std::errc::invalid_argument);
  EXPECT_EQ(reg.SetDword("bad]key", "a", 1), std::errc::invalid_argument);
  EXPECT_EQ(reg.SetDword("", "a", 1), std::errc::invalid_argument);
  EXPECT_FALSE(fs::exists(reg.File()));
}

TEST(Registry, BadLinesAreIgnored) {
  test::TempDir dir;
  ASSERT_FALSE(WriteExchangeFile(dir / "registry.ini",
                                 "orphan=dword:1\r\n"
                                 "[K]\r\n"
                                 "good=dword:7\r\n"
                                 "noequals\r\n"
                                 "neg=dword:-1\r\n"
                                 "big=dword:4294967296\r\n"
                                 "junk=dword:12x\r\n"
                                 "untyped=hello\r\n"
                                 "empty=str:\r\n"
                                 "good=dword:8\r\n"
                                 "[broken\r\n"
                                 "lost=dword:1\r\n"
                                 "[k]\r\n"
                                 "more=str:a=b\r\n"));
  Registry reg(dir / "registry.ini");
  EXPECT_EQ(reg.GetDword("K", "good"), 8u);  // the last of a repeated name
  EXPECT_EQ(reg.GetString("K", "empty"), "");
  EXPECT_EQ(reg.GetString("K", "more"), "a=b");  // a repeated section adds to the first
  for (auto name : {"orphan", "noequals", "neg", "big", "junk", "untyped", "lost"})
    EXPECT_EQ(reg.GetDword("K", name), std::nullopt) << name;
  EXPECT_EQ(reg.ValueNames("K"), (std::vector<std::string>{"good", "empty", "more"}));
}

TEST(Registry, ConcurrentWritersInTwoProcessesLoseNothing) {
  test::TempDir dir;
  const fs::path file = dir / "registry.ini";
  constexpr int kEach = 40;
  auto writeAll = [&](const char* who) {
    Registry reg(file);
    for (int i = 0; i < kEach; ++i)
      if (reg.SetDword(kKey, std::string(who) + std::to_string(i), static_cast<uint32_t>(i))) return 1;
    return 0;
  };
  pid_t child = fork();
  if (child == 0) _exit(writeAll("child"));
  EXPECT_EQ(writeAll("parent"), 0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  Registry reg(file);
  EXPECT_EQ(reg.ValueNames(kKey).size(), 2u * kEach);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(reg.GetDword(kKey, "parent" + std::to_string(i)), static_cast<uint32_t>(i));
    EXPECT_EQ(reg.GetDword(kKey, "child" + std::to_string(i)), static_cast<uint32_t>(i));
  }
}

TEST(Registry, UnreadableFileIsNeverOverwritten) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  test::TempDir dir;
  Registry reg(dir / "registry.ini");
  ASSERT_FALSE(reg.SetDword(kKey, "Keep", 1));
  chmod(reg.File().c_str(), 0200);
  EXPECT_EQ(reg.SetDword(kKey, "Other", 2), std::errc::permission_denied);
  chmod(reg.File().c_str(), 0644);
  EXPECT_EQ(reg.GetDword(kKey, "Keep"), 1u);
}

TEST(Registry, DefaultFileComesFromTheEnvironment) {
  test::InstallRoot root;  // exports VOCALON_REGISTRY
  EXPECT_EQ(Registry().File(), root.RegistryFile());
}

}  // namespace
}  // namespace vl
