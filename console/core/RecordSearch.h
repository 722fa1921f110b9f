// The find dialog over one grid column. "..." in a pattern stands for one or more
// characters; without it the pattern is a case-sensitive substring, optionally a whole
// word (the characters around the first occurrence blank or absent).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::console {

inline constexpr std::string_view kFindWildcard = "...";

// Pieces between the wildcards; a leading or trailing wildcard is its own element "...".
// The pattern "..." alone is one piece, searched literally.
std::vector<std::string> SplitFindPattern(std::string_view pattern);

bool MatchFindPattern(std::string_view text, std::string_view pattern, bool wholeWord);

// Searches the rows after current (down) or before it (up) for the first cell that matches
// the trimmed pattern; cell(row) gives the searched column's text of a row. Rows count from
// 0; nullopt when none matches.
std::optional<std::size_t> FindRecordRow(std::size_t rowCount, std::size_t current, bool down,
                                         std::string_view pattern, bool wholeWord,
                                         const std::function<std::string_view(std::size_t)>& cell);

}  // namespace vl::console
