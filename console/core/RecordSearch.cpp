#include "console/core/RecordSearch.h"

#include <algorithm>

namespace vl::console {
namespace {

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> SplitFindPattern(std::string_view pattern) {
  std::vector<std::string> elements;
  if (pattern == kFindWildcard || pattern.find(kFindWildcard) == std::string_view::npos) {
    elements.emplace_back(pattern);
    return elements;
  }
  if (pattern.starts_with(kFindWildcard)) elements.emplace_back(kFindWildcard);
  std::size_t start = 0;
  while (start <= pattern.size()) {
    std::size_t at = pattern.find(kFindWildcard, start);
    std::string_view piece =
        pattern.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!piece.empty()) elements.emplace_back(piece);
    if (at == std::string_view::npos) break;
    start = at + kFindWildcard.size();
  }
  if (pattern.size() > kFindWildcard.size() && pattern.ends_with(kFindWildcard))
    elements.emplace_back(kFindWildcard);
  return elements;
}

bool MatchFindPattern(std::string_view text, std::string_view pattern, bool wholeWord) {
  if (Trim(text).empty()) return false;
  std::vector<std::string> elements = SplitFindPattern(pattern);
  if (elements.size() == 1) {
    std::size_t at = text.find(elements[0]);
    if (at == std::string_view::npos) return false;
    if (!wholeWord) return true;
    std::size_t end = at + elements[0].size();
    bool before = at == 0 || Blank(text[at - 1]);
    bool after = end >= text.size() || Blank(text[end]);
    return before && after;
  }
  // p counts from 0 here; the wildcard stands for at least one character.
  std::size_t p = 0;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const std::string& element = elements[e];
    bool first = e == 0, last = e + 1 == elements.size();
    if (element == kFindWildcard) {
      ++p;
      continue;
    }
    std::size_t at = text.find(element, p);
    if (at == std::string_view::npos) return false;
    if (first && at != 0) return false;
    if (last) {
      while (at + element.size() != text.size()) {
        at = text.find(element, at + 1);
        if (at == std::string_view::npos) return false;
      }
      continue;
    }
    std::size_t end = at + element.size();  // one past the occurrence
    if (end >= text.size()) return false;
    p = end + 1;
  }
  return true;
}

std::optional<std::size_t> FindRecordRow(std::size_t rowCount, std::size_t current, bool down,
                                         std::string_view pattern, bool wholeWord,
                                         const std::function<std::string_view(std::size_t)>& cell) {
  pattern = Trim(pattern);
  if (down) {
    for (std::size_t r = current + 1; r < rowCount; ++r)
      if (MatchFindPattern(cell(r), pattern, wholeWord)) return r;
  } else {
    for (std::size_t r = std::min(current, rowCount); r-- > 0;)
      if (MatchFindPattern(cell(r), pattern, wholeWord)) return r;
  }
  return std::nullopt;
}

}  // namespace vl::console
