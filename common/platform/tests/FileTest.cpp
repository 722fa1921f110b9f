#include "common/platform/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/platform/WholeFile.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/TempDir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadAt(const File& file, std::uint64_t position, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  EXPECT_FALSE(file.ReadAt(position, bytes.data(), size, got));
  bytes.resize(got);
  return bytes;
}

TEST(File, EachAccessOpensCreatesAndTruncatesAsItSays) {
  test::TempDir dir;
  const fs::path path = dir / "f";
  std::error_code ec;
  for (FileAccess access : {FileAccess::Read, FileAccess::Update}) {
    EXPECT_FALSE(File::Open(path, access, ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(path));
  }

  File created = File::Open(path, FileAccess::CreateNew, ec);
  ASSERT_TRUE(created) << ec.message();
  EXPECT_FALSE(created.Write("0123456789"));
  EXPECT_FALSE(created.Close());
  EXPECT_FALSE(File::Open(path, FileAccess::CreateNew, ec));
  EXPECT_EQ(ec, std::errc::file_exists);

  File update = File::Open(path, FileAccess::Update, ec);  // in place: nothing cut
  ASSERT_TRUE(update);
  EXPECT_FALSE(update.WriteAt(2, "ab"));
  EXPECT_EQ(ReadAt(update, 0, 100), "01ab456789");

  File append = File::Open(path, FileAccess::Append, ec);
  ASSERT_TRUE(append);
  EXPECT_FALSE(append.Write("xy"));
  EXPECT_EQ(test::ReadAll(path), "01ab456789xy");

  FileStatus status;
  EXPECT_FALSE(update.Status(status));
  EXPECT_EQ(status.size, 12u);
  EXPECT_TRUE(status.regular);

  ASSERT_TRUE(File::Open(path, FileAccess::Create, ec));
  EXPECT_EQ(test::ReadAll(path), "");
}

TEST(File, ReadsFallShortOnlyAtTheEnd) {
  test::TempDir dir;
  const std::string content(100000, 'z');
  std::error_code ec;
  File out = File::Open(dir / "big", FileAccess::Create, ec);
  ASSERT_FALSE(out.Write(content));
  EXPECT_FALSE(out.Sync());

  File in = File::Open(dir / "big", FileAccess::Read, ec);
  std::string first(60000, '\0'), second(60000, '\0');
  std::size_t got = 0;
  EXPECT_FALSE(in.Read(first.data(), first.size(), got));
  EXPECT_EQ(got, 60000u);
  EXPECT_FALSE(in.Read(second.data(), second.size(), got));
  EXPECT_EQ(got, 40000u);
  EXPECT_EQ(ReadAt(in, 99990, 50), std::string(10, 'z'));
  EXPECT_EQ(ReadAt(in, 200000, 50), "");

  File folder = File::Open(dir.Path(), FileAccess::Read, ec);
  ASSERT_TRUE(folder);
  FileStatus status;
  EXPECT_FALSE(folder.Status(status));
  EXPECT_FALSE(status.regular);
  EXPECT_EQ(folder.Read(first.data(), 1, got), std::errc::is_a_directory);
}

TEST(File, CreatesWithTheModeLessTheUmaskUnlessSetExactly) {
  test::TempDir dir;
  const mode_t old = umask(027);
  std::error_code ec;
  File file = File::Open(dir / "f", FileAccess::Create, ec, 0666);
  struct stat st {};
  stat((dir / "f").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(file.SetMode(0606));
  stat((dir / "f").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0606u);
  EXPECT_FALSE(MakeFolder(dir / "sub", 0777));
  stat((dir / "sub").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  umask(old);
}

TEST(File, ExactReadsFailShortAndLinksAndFifosNeedNotBeFollowedOrWaitedFor) {
  test::TempDir dir;
  Put(dir / "f", "abcdef");
  std::error_code ec;
  File file = File::Open(dir / "f", FileAccess::Read, ec);
  char bytes[4];
  EXPECT_FALSE(file.ReadExactAt(2, bytes, 4));
  EXPECT_EQ(std::string_view(bytes, 4), "cdef");
  EXPECT_EQ(file.ReadExactAt(3, bytes, 4), std::errc::io_error);

  fs::create_symlink(dir / "f", dir / "link");
  EXPECT_TRUE(File::Open(dir / "link", FileAccess::Read, ec));
  EXPECT_FALSE(File::Open(dir / "link", FileAccess::Read, ec, {.followLinks = false}));
  EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);

  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  File fifo = File::Open(dir / "fifo", FileAccess::Read, ec, {.nonBlocking = true});
  ASSERT_TRUE(fifo) << ec.message();
  FileStatus status;
  EXPECT_FALSE(fifo.Status(status));
  EXPECT_FALSE(status.regular);
}

// Locks are between opens, so one process shows them: a shared lock admits shared ones and
// refuses an exclusive one, and goes with its file.
TEST(File, LocksConflictUntilTheirFileCloses) {
  test::TempDir dir;
  Put(dir / "f", "x");
  std::error_code ec;
  File reader = File::Open(dir / "f", FileAccess::Read, ec);
  File second = File::Open(dir / "f", FileAccess::Read, ec);
  File writer = File::Open(dir / "f", FileAccess::Update, ec);
  ASSERT_FALSE(reader.TryLock(FileLock::Shared));
  EXPECT_FALSE(second.TryLock(FileLock::Shared));
  EXPECT_EQ(writer.TryLock(FileLock::Exclusive), std::errc::resource_unavailable_try_again);
  EXPECT_FALSE(reader.Close());
  EXPECT_FALSE(second.Close());
  EXPECT_FALSE(writer.TryLock(FileLock::Exclusive));
  File late = File::Open(dir / "f", FileAccess::Read, ec);
  EXPECT_EQ(late.TryLock(FileLock::Shared), std::errc::resource_unavailable_try_again);
}

TEST(MakeFolder, AFolderThatIsThereIsNoError) {
  test::TempDir dir;
  EXPECT_FALSE(MakeFolder(dir / "a", 0770));
  EXPECT_FALSE(MakeFolder(dir / "a", 0770));
  EXPECT_TRUE(fs::is_directory(dir / "a"));
  EXPECT_EQ(MakeFolder(dir / "x/y", 0770), std::errc::no_such_file_or_directory);
  Put(dir / "plain", "");
  EXPECT_EQ(MakeFolder(dir / "plain", 0770), std::errc::not_a_directory);
}

TEST(ReadFileStart, TakesAtMostTheLimit) {
  test::TempDir dir;
  Put(dir / "f", "abcdef");
  std::error_code ec;
  EXPECT_EQ(ReadFileStart(dir / "f", 4, ec), "abcd");
  EXPECT_EQ(ReadFileStart(dir / "f", 100, ec), "abcdef");
  EXPECT_EQ(ReadFileStart(dir / "none", 4, ec), std::nullopt);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_EQ(ReadWholeFile(dir / "f", 5, ec), std::nullopt);
  EXPECT_EQ(ec, std::errc::file_too_large);
  EXPECT_EQ(ReadWholeFile(dir / "f", 6, ec), "abcdef");
}

}  // namespace
}  // namespace vl
