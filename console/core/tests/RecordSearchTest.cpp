#include "console/core/RecordSearch.h"

#include <gtest/gtest.h>

namespace vl::console {
namespace {

TEST(FindPattern, Split) {
  EXPECT_EQ(SplitFindPattern("ab...cd"), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(SplitFindPattern("...cd"), (std::vector<std::string>{"...", "cd"}));
  EXPECT_EQ(SplitFindPattern("ab..."), (std::vector<std::string>{"ab", "..."}));
  EXPECT_EQ(SplitFindPattern("..."), (std::vector<std::string>{"..."}));
  EXPECT_EQ(SplitFindPattern("12"), (std::vector<std::string>{"12"}));
}

TEST(FindPattern, Match) {
  struct Case {
    const char* text;
    const char* pattern;
    bool wholeWord;
    bool match;
  } cases[] = {
      {"abXcd", "ab...cd", false, true},
      {"abXYcd", "ab...cd", false, true},
      {"abcd", "ab...cd", false, false},
      {"zabXcd", "ab...cd", false, false},
      {"abXcdY", "ab...cd", false, false},
      {"abXcdcd", "ab...cd", false, true},  // the last piece is searched again up to the end
      {"xcd", "...cd", false, true},
      {"cd", "...cd", false, false},
      {"abx", "ab...", false, true},
      {"ab", "ab...", false, false},
      {"a...b", "...", false, true},
      {"ab", "...", false, false},
      {"5 12", "12", true, true},
      {"112", "12", true, false},
      {"112 12", "12", true, false},  // only the first occurrence counts
      {"112", "12", false, true},
      {"Office", "office", false, false},
      {"   ", " ", false, false},
      {"", "", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchFindPattern(c.text, c.pattern, c.wholeWord), c.match)
        << '"' << c.text << "\" ~ \"" << c.pattern << '"';
}

TEST(FindPattern, RowSearchFromCurrent) {
  std::vector<std::string> cells = {"101", "202", "", "101", "303"};
  auto cell = [&](std::size_t r) -> std::string_view { return cells[r]; };
  EXPECT_EQ(FindRecordRow(cells.size(), 0, true, " 101 ", false, cell), 3u);
  EXPECT_EQ(FindRecordRow(cells.size(), 3, false, "101", false, cell), 0u);
  EXPECT_FALSE(FindRecordRow(cells.size(), 4, true, "303", false, cell));  // from the last row
  EXPECT_FALSE(FindRecordRow(cells.size(), 0, true, "999", false, cell));
  EXPECT_FALSE(FindRecordRow(cells.size(), 0, false, "101", false, cell));
}

}  // namespace
}  // namespace vl::console
