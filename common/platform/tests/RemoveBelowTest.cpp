#include "common/platform/RemoveBelow.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& path) { std::ofstream(path) << "x"; }

// A root with a real folder, and a link in it to a folder outside that must never be touched.
class RemoveBelow : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "a" / "sub");
    Put(root_ / "a" / "one");
    Put(root_ / "a" / "keep");
    fs::create_symlink(outside_ / "file", root_ / "a" / "dangling");
    fs::create_directories(outside_);
    Put(outside_ / "file");
    fs::create_directory_symlink(outside_, root_ / "a" / "link");
    fs::create_directory_symlink(outside_, root_ / "l");
  }
  test::TempDir dir_;
  fs::path root_ = dir_.Path() / "root";
  fs::path outside_ = dir_.Path() / "outside";
};

TEST_F(RemoveBelow, NeverGoesThroughALinkAndRemovesLinksAsNames) {
  // Through a link on the way: nothing outside goes.
  EXPECT_TRUE(RemoveNameBelow(root_, "l/file"));
  EXPECT_TRUE(RemoveNameBelow(root_, "a/link/file"));
  EXPECT_TRUE(RemoveFilesBelow(root_, "l"));
  EXPECT_TRUE(RemoveFilesBelow(root_, "a/link"));
  EXPECT_TRUE(fs::exists(outside_ / "file"));
  // Out of the folder by "..": refused.
  EXPECT_TRUE(RemoveNameBelow(root_ / "a", "../l"));
  EXPECT_TRUE(fs::is_symlink(root_ / "l"));
  // A link as the last name is removed as itself.
  EXPECT_FALSE(RemoveNameBelow(root_, "l"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "l")));
  EXPECT_TRUE(fs::exists(outside_ / "file"));
}

TEST_F(RemoveBelow, RemovesTheFilesAndLinksOfAFolderButKeptNamesAndSubfolders) {
  EXPECT_FALSE(RemoveFilesBelow(root_, "a", [](std::string_view n) { return n == "keep"; }));
  EXPECT_FALSE(fs::exists(root_ / "a" / "one"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "a" / "link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "a" / "dangling")));
  EXPECT_TRUE(fs::exists(root_ / "a" / "keep"));
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "sub"));
  EXPECT_TRUE(fs::exists(outside_ / "file"));
  // A folder goes only when empty; a missing name is no error.
  EXPECT_TRUE(RemoveNameBelow(root_, "a"));
  EXPECT_FALSE(RemoveNameBelow(root_, "a/sub"));
  EXPECT_FALSE(RemoveNameBelow(root_, "a/sub"));
  EXPECT_FALSE(fs::exists(root_ / "a" / "sub"));
  EXPECT_FALSE(RemoveFilesBelow(root_, "gone"));
}

}  // namespace
}  // namespace vl
