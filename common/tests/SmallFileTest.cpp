#include "common/SmallFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/platform/ExchangeFile.h"
#include "tests/support/TempDir.h"

namespace vl {
namespace {

TEST(SmallFile, PrivateFileReplacesWholeFile) {
  test::TempDir dir;
  std::string path = dir / "x";
  ASSERT_FALSE(WriteExchangeFile(path, std::string(100000, 'a'), {.mode = 0640}));
  ASSERT_FALSE(WriteExchangeFile(path, "short", kPrivateFile));
  auto bytes = ReadSmallFile(path, 5);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, "short");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"x"});
}

TEST(SmallFile, ReadRefusesOversizedAndMissingFiles) {
  test::TempDir dir;
  ASSERT_FALSE(WriteExchangeFile(dir / "x", "123456", kPrivateFile));
  EXPECT_FALSE(ReadSmallFile(dir / "x", 5));
  EXPECT_FALSE(ReadSmallFile(dir / "none", 5));
  EXPECT_TRUE(WriteExchangeFile(dir / "no/such/x", "a", kPrivateFile));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace vl
