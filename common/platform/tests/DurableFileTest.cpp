#include "common/platform/DurableFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/InstallRoot.h"
#include "tests/support/TempDir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// The tail of a stored recording is written this way: again after a kill, or after a part of it
// was written, the file comes out the same.
TEST(DurableFile, WriteFileEndCutsBackFirstSoThatARepeatGivesTheSameFile) {
  test::TempDir dir;
  const fs::path file = dir / "f";
  std::ofstream(file) << "audio";
  ASSERT_FALSE(WriteFileEnd(file, 5, "TAIL"));
  ASSERT_FALSE(WriteFileEnd(file, 5, "TAIL"));
  EXPECT_EQ(test::ReadAll(file), "audioTAIL");
  std::ofstream(file, std::ios::app) << "TA";  // a later tail cut short
  ASSERT_FALSE(WriteFileEnd(file, 5, "TAIL"));
  EXPECT_EQ(test::ReadAll(file), "audioTAIL");
  EXPECT_FALSE(TruncateFile(file, 5));
  EXPECT_EQ(test::ReadAll(file), "audio");
  EXPECT_EQ(WriteFileEnd(dir / "missing", 0, "x"), std::errc::no_such_file_or_directory);
}

TEST(DurableFile, LinksShareOneFileAndCopiesAreFilesOfTheirOwn) {
  test::TempDir dir;
  std::ofstream(dir / "a") << "bytes";
  ASSERT_FALSE(HardLink(dir / "a", dir / "b"));
  ASSERT_FALSE(CopyFileExclusive(dir / "a", dir / "c"));
  auto a = IdentifyFile(dir / "a"), b = IdentifyFile(dir / "b"), c = IdentifyFile(dir / "c");
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a->SameFile(*b));
  EXPECT_FALSE(a->SameFile(*c));
  EXPECT_EQ(c->size, 5u);
  EXPECT_EQ(test::ReadAll(dir / "c"), "bytes");
  // Never over an existing name, and nothing left when the source is missing.
  EXPECT_EQ(HardLink(dir / "a", dir / "c"), std::errc::file_exists);
  EXPECT_EQ(CopyFileExclusive(dir / "a", dir / "b"), std::errc::file_exists);
  EXPECT_EQ(test::ReadAll(dir / "b"), "bytes");
  EXPECT_TRUE(CopyFileExclusive(dir / "missing", dir / "d"));
  EXPECT_FALSE(fs::exists(dir / "d"));
  std::error_code ec;
  EXPECT_FALSE(IdentifyFile(dir / "missing", &ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(SyncFile(dir / "a"));
  EXPECT_FALSE(SyncFolder(dir.Path()));
}

TEST(DurableFile, DiskFullIsNoSpaceOrQuota) {
  EXPECT_TRUE(IsDiskFull(std::make_error_code(std::errc::no_space_on_device)));
  EXPECT_TRUE(IsDiskFull(std::error_code(EDQUOT, std::system_category())));
  EXPECT_FALSE(IsDiskFull(std::make_error_code(std::errc::io_error)));
  EXPECT_FALSE(IsDiskFull({}));
}

}  // namespace
}  // namespace vl
