// Lists of internal numbers and lines as operators type them: items separated by ';', ','
// or blanks, where "a-b" stands for every number from a to b written with a's width
// ("001-012" gives 001 .. 012, "5-120" gives 5 .. 120). Small ranges are listed; a range
// too large to list is kept by its bounds and matched with the same meaning, so no text
// can make the list grow without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace vl {

class NumberList {
 public:
  // Ranges of more values than this are kept by their bounds; so is every range once
  // the ranges listed so far have produced kMaxListedValues values in all.
  static constexpr std::uint32_t kMaxListedRange = 10000;
  static constexpr std::uint64_t kMaxListedValues = 100000;
  // Nor may the listed texts take more bytes than this: leading zeros make values wide.
  static constexpr std::uint64_t kMaxListedBytes = 4 * 1024 * 1024;

  NumberList() = default;
  explicit NumberList(std::string_view text) { Add(text); }

  // Appends the items of a list text, in order; a text already held is not added again.
  // An item that is no number, or a range whose ends are not whole numbers (0 to
  // 2147483647), adds nothing; the rest of the text is still read.
  void Add(std::string_view text);

  // Whether text is one of the listed texts or one of the values of a range kept by
  // its bounds: all digits, the value within the bounds, and written with the width
  // of the range's lower bound ("5" is not in 001-012; "0005" is not in 1-9).
  bool Contains(std::string_view text) const;

  // Whether some text is in both lists.
  bool Intersects(const NumberList& other) const;

  bool Empty() const { return entries_.empty(); }

  // Every text in the order it was added, as the full expansion gives it; nullopt when
  // a range is kept by its bounds.
  std::optional<std::vector<std::string>> Texts() const;

 private:
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
    std::size_t width;
    bool Contains(std::string_view text) const;
  };
  void AddText(std::string text);
  void AddRange(std::string_view low, std::string_view high);

  std::vector<std::variant<std::string, Range>> entries_;
  std::unordered_set<std::string> texts_;
  std::size_t rangeCount_ = 0;
  std::uint64_t listedBytes_ = 0;
  std::uint64_t listedValues_ = 0;
};

// The list as ExpandNumberList builds it: appends the items of text to list.
inline void ExpandNumberList(std::string_view text, NumberList& list) { list.Add(text); }

}  // namespace vl
