#include "common/platform/ExchangeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "tests/support/TempDir.h"
#include "tests/support/InstallRoot.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ExchangeFile, WritesReplacesAndSetsTheExactMode) {
  test::TempDir dir;
  const fs::path file = dir / "numbers.txt";
  mode_t old = umask(077);  // the requested mode holds whatever the umask
  EXPECT_FALSE(WriteExchangeFile(file, "first"));
  EXPECT_EQ(ModeOf(file), 0660u);
  EXPECT_FALSE(WriteExchangeFile(file, "second", {.mode = 0600, .sync = true}));
  umask(old);
  EXPECT_EQ(test::ReadAll(file), "second");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"numbers.txt"});  // no temporary left
}

TEST(ExchangeFile, NoReplaceRefusesAnExistingTarget) {
  test::TempDir dir;
  const fs::path file = dir / "notice";
  EXPECT_FALSE(WriteExchangeFile(file, "one", {.noReplace = true}));
  EXPECT_EQ(WriteExchangeFile(file, "two", {.noReplace = true}), std::errc::file_exists);
  EXPECT_EQ(test::ReadAll(file), "one");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"notice"});
}

TEST(ExchangeFile, FailureIsReturnedNotThrown) {
  test::TempDir dir;
  EXPECT_EQ(WriteExchangeFile(dir / "missing/file", "x"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(WriteExchangeFile(dir / "", "x"), std::errc::invalid_argument);
}

TEST(ExchangeFile, ReaderNeverSeesAPartialFile) {
  test::TempDir dir;
  const fs::path file = dir / "data";
  constexpr size_t kSize = 256 * 1024;
  ASSERT_FALSE(WriteExchangeFile(file, std::string(kSize, 'a')));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(WriteExchangeFile(file, std::string(kSize, static_cast<char>('a' + i % 26))));
    done = true;
  });
  int reads = 0;
  while (!done || reads == 0) {
    std::string s = test::ReadAll(file);
    ASSERT_EQ(s.size(), kSize);
    ASSERT_EQ(s.find_first_not_of(s[0]), std::string::npos) << "mixed contents";
    ++reads;
  }
  writer.join();
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"data"});
}

TEST(ExchangeFileGroup, AllAppearInOrderOrNone) {
  test::TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.Path())) out.push_back(e.path().lexically_relative(dir.Path()));
    std::sort(out.begin(), out.end());
    return out;
  };
  {
    ExchangeFileGroup group;
    ASSERT_FALSE(group.Add(dir / "a/f", "one"));
    ASSERT_FALSE(group.Add(dir / "b/f", "two"));
    EXPECT_FALSE(group.Commit());
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "a/f", "b", "b/f"}));
  {
    // The second cannot be written: the first does not appear either.
    ExchangeFileGroup group;
    ASSERT_FALSE(group.Add(dir / "a/g", "one"));
    EXPECT_TRUE(group.Add(dir / "missing/g", "two"));
  }
  {
    // The second cannot be renamed into place (a folder holds its name): the first goes again.
    fs::create_directories(dir / "b/h/inside");
    ExchangeFileGroup group;
    ASSERT_FALSE(group.Add(dir / "a/h", "one"));
    ASSERT_FALSE(group.Add(dir / "b/h", "two"));
    EXPECT_TRUE(group.Commit());
  }
  {
    // Never committed: nothing stays.
    ExchangeFileGroup group;
    ASSERT_FALSE(group.Add(dir / "a/i", "one"));
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "a/f", "b", "b/f", "b/h", "b/h/inside"}));
  EXPECT_EQ(test::ReadAll(dir / "b/f"), "two");
}

TEST(RenameNoReplace, BothWaysMoveOrRefuse) {
  test::TempDir dir;
  for (auto rename : {&RenameNoReplace, &detail::RenameNoReplaceByLink}) {
    const fs::path from = dir / "from", to = dir / "to", other = dir / "other";
    fs::remove(to);
    ASSERT_FALSE(WriteExchangeFile(from, "new"));
    ASSERT_FALSE(WriteExchangeFile(other, "old"));
    EXPECT_EQ(rename(from, other), std::errc::file_exists);
    EXPECT_EQ(test::ReadAll(other), "old");
    EXPECT_EQ(test::ReadAll(from), "new");
    EXPECT_FALSE(rename(from, to));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(test::ReadAll(to), "new");
    EXPECT_EQ(rename(dir / "absent", dir / "x"), std::errc::no_such_file_or_directory);
  }
}

// Two writers of one target each get a temporary of their own: neither fails, and the target
// holds one of the two whole.
TEST(ReplacingFile, WritersOfOneTargetNeverShareATemporary) {
  test::TempDir dir;
  const fs::path file = dir / "out.mp3";
  std::error_code ec;
  ReplacingFile first = ReplacingFile::Create(file, {}, ec);
  ReplacingFile second = ReplacingFile::Create(file, {}, ec);
  ASSERT_TRUE(first.IsOpen() && second.IsOpen());
  EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
  EXPECT_FALSE(first.Content().Write(std::string(5000, '1')));
  EXPECT_FALSE(second.Content().Write(std::string(7000, '2')));
  EXPECT_FALSE(second.Commit());
  EXPECT_FALSE(first.Content().Write(std::string(5000, '1')));
  EXPECT_FALSE(first.Commit());
  EXPECT_EQ(test::ReadAll(file), std::string(10000, '1'));
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"out.mp3"});
}

TEST(ReplacingFile, UncommittedLeavesTheTargetAsItWas) {
  test::TempDir dir;
  const fs::path file = dir / "settings";
  ASSERT_FALSE(WriteExchangeFile(file, "old"));
  std::error_code ec;
  {
    ReplacingFile abandoned = ReplacingFile::Create(file, {}, ec);
    ASSERT_FALSE(abandoned.Content().Write("half"));
  }
  EXPECT_EQ(test::ReadAll(file), "old");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"settings"});
}

// A library that writes by name: the temporary is closed, filled through its path, then synced
// and renamed; a mode less the umask as any new file would have.
TEST(ReplacingFile, WriterByNameIsSyncedAndRenamed) {
  test::TempDir dir;
  const fs::path file = dir / "book.xlsx";
  const mode_t old = umask(027);
  std::error_code ec;
  ReplacingFile book = ReplacingFile::Create(file, {.mode = 0666, .exactMode = false, .sync = true}, ec);
  umask(old);
  ASSERT_TRUE(book.IsOpen()) << ec.message();
  EXPECT_EQ(book.TemporaryPath().filename().string().front(), '.');
  EXPECT_FALSE(book.Content().Close());
  File byName = File::Open(book.TemporaryPath(), FileAccess::Create, ec);
  ASSERT_FALSE(byName.Write("workbook"));
  ASSERT_FALSE(byName.Close());
  EXPECT_FALSE(book.Commit());
  EXPECT_EQ(test::ReadAll(file), "workbook");
  EXPECT_EQ(ModeOf(file), 0640u);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"book.xlsx"});
}

}  // namespace
}  // namespace vl
