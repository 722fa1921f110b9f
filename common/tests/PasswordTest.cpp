#include "common/Password.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Password, HashIsYescryptAndVerifies) {
  auto hash = HashPassword("s3cret \xCF\xE0\xF0\xEE\xEB\xFC");
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->rfind("$y$", 0), 0u) << *hash;
  EXPECT_TRUE(IsPasswordHash(*hash));
  EXPECT_TRUE(VerifyPassword(*hash, "s3cret \xCF\xE0\xF0\xEE\xEB\xFC"));
  EXPECT_FALSE(VerifyPassword(*hash, "s3cret"));
  EXPECT_FALSE(VerifyPassword(*hash, ""));
  EXPECT_FALSE(VerifyPassword(*hash, *hash));
  EXPECT_NE(HashPassword("s3cret \xCF\xE0\xF0\xEE\xEB\xFC"), hash);  // fresh salt
}

TEST(Password, ClearValuesOfOlderFilesCompareExactly) {
  EXPECT_TRUE(VerifyPassword("", ""));
  EXPECT_FALSE(VerifyPassword("", "x"));
  EXPECT_TRUE(VerifyPassword("admin", "admin"));
  EXPECT_FALSE(VerifyPassword("admin", "Admin"));
  EXPECT_FALSE(VerifyPassword("admin", "admin "));
  EXPECT_TRUE(VerifyPassword("$dollar", "$dollar"));  // not crypt form: compared as text
}

TEST(Password, CryptFormIsRecognised) {
  struct Case {
    const char* stored;
    bool hash;
  } cases[] = {
      {"$y$j9T$F5Jx5fExrKuPp53xLKQ..1$X3DX6M94c7o7TC7S/QZqeDzrJ8DiK5TP2gS7HCfSCl6", true},
      {"$6$salt$abc", true},
      {"$1$x", true},
      {"", false},
      {"admin", false},
      {"$", false},
      {"$$", false},
      {"$Y$abc", false},
      {"$y$ab c", false},
      {"$dollar", false},
      {"$y$\xCF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPasswordHash(c.stored), c.hash) << c.stored;
}

TEST(Password, BrokenHashNeverMatches) {
  EXPECT_FALSE(VerifyPassword("$y$broken", "broken"));
  EXPECT_FALSE(VerifyPassword("$y$broken", "$y$broken"));
  EXPECT_FALSE(HashPassword(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace vl
