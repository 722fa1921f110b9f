#include "server/OnlineList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/InstallRoot.h"

namespace vl::server {
namespace {

using std::chrono::milliseconds;

TEST(OnlineListFile, EntriesAreLengthPrefixedTexts) {
  // An eleven-character address and a two-letter name: 15 bytes.
  EXPECT_EQ(EncodeOnlineList({{"192.168.1.5", "Ab"}}), std::string("\x0B" "192.168.1.5" "\x02" "Ab"));
  EXPECT_EQ(EncodeOnlineList({{"10.0.0.100", "ten chars!"}}),
            std::string("\x0A" "10.0.0.100" "\x0A" "ten chars!"));
  std::vector<OnlineEntry> two = {{"10.0.0.1", "a"}, {"10.0.0.2", ""}};
  EXPECT_EQ(DecodeOnlineList(EncodeOnlineList(two)), two);
}

TEST(OnlineListFile, EntryCutShortIsDropped) {
  std::string bytes = EncodeOnlineList({{"10.0.0.1", "a"}, {"10.0.0.2", "bob"}});
  for (std::size_t cut : {bytes.size() - 1, bytes.size() - 4, bytes.size() - 5, bytes.size() - 12}) {
    auto entries = DecodeOnlineList(std::string_view(bytes).substr(0, cut));
    EXPECT_EQ(entries, (std::vector<OnlineEntry>{{"10.0.0.1", "a"}})) << cut;
  }
  EXPECT_TRUE(DecodeOnlineList(std::string("\xFF" "abc", 4)).empty());
}

TEST(OnlineListTest, ChangesAreMirroredInOndata) {
  test::InstallRoot root;
  auto file = root.ManagerDir() / "ondata";
  OnlineList list(file, milliseconds(5000));
  ASSERT_TRUE(list.Register("10.0.0.1", "u"));
  ASSERT_TRUE(list.Register("10.0.0.2", "v"));
  ASSERT_TRUE(list.Register("10.0.0.1", "w"));  // same address: renamed in place
  EXPECT_EQ(test::ReadAll(file), EncodeOnlineList({{"10.0.0.1", "w"}, {"10.0.0.2", "v"}}));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(list.Lookup("10.0.0.1"), "w");
  EXPECT_FALSE(list.Lookup("10.0.0.3"));

  ASSERT_TRUE(list.Unregister("10.0.0.1"));
  EXPECT_EQ(test::ReadAll(file), EncodeOnlineList({{"10.0.0.2", "v"}}));
  ASSERT_TRUE(list.Unregister("10.0.0.9"));
  EXPECT_EQ(list.Snapshot()->size(), 1u);
  ASSERT_TRUE(list.Unregister("10.0.0.2"));
  EXPECT_FALSE(std::filesystem::exists(file));

  OnlineList restored(file, milliseconds(5000));
  root.WriteFile("VLManager/ondata", EncodeOnlineList({{"1.1.1.1", "x"}, {"2.2.2.2", "y"}}));
  restored.Restore();
  EXPECT_EQ(*restored.Snapshot(), (std::vector<OnlineEntry>{{"1.1.1.1", "x"}, {"2.2.2.2", "y"}}));
}

}  // namespace
}  // namespace vl::server
