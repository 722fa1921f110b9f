// Lists of internal numbers and lines as operators type them: items separated by ';', ','
// or blanks, where "a-b" stands for every number from a to b written with a's width
// ("001-012" gives 001 .. 012, "5-120" gives 5 .. 120).
//
// A range is never expanded to test membership: its bounds go into sorted, merged
// intervals per written width, so Contains costs a hash lookup and a binary search
// whatever the list holds. Texts() lists the values of small ranges on demand; a range
// too large to list makes it return nullopt, so no text can make the list grow without
// bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace vl {

class NumberList {
 public:
  // Texts() lists no range of more values than this, and none once the ranges before it
  // have produced kMaxListedValues values or kMaxListedBytes bytes in all.
  static constexpr std::uint32_t kMaxListedRange = 10000;
  static constexpr std::uint64_t kMaxListedValues = 100000;
  static constexpr std::uint64_t kMaxListedBytes = 4 * 1024 * 1024;

  NumberList() = default;
  explicit NumberList(std::string_view text) { Add(text); }

  // Appends the items of a list text, in order; a text already held is not added again.
  // An item that is no number, or a range whose ends are not whole numbers (0 to
  // 2147483647), adds nothing; the rest of the text is still read.
  void Add(std::string_view text);

  // Whether text is one of the listed texts or one of the values of a range: all digits,
  // the value within the bounds, and written with the width of the range's lower bound
  // ("5" is not in 001-012; "0005" is not in 1-9).
  bool Contains(std::string_view text) const;

  // Whether some text is in both lists.
  bool Intersects(const NumberList& other) const;

  bool Empty() const { return items_.empty(); }

  // Every text in the order it was added, as the full expansion gives it; nullopt when
  // a range is too large to list.
  std::optional<std::vector<std::string>> Texts() const;

 private:
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
    std::size_t width;  // of the lower bound's text
    bool listed;        // Texts() lists its values
  };
  // Closed intervals of values, sorted and merged: neither overlap nor touch.
  using Intervals = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

  void AddRange(std::string_view low, std::string_view high);
  void Index();
  // Whether a value written with `digits` digits and no padding, or padded to `digits`
  // (padded), is a value of some range.
  bool InRanges(std::uint32_t value, std::size_t digits, bool padded) const;
  // Whether some value of a..b written padded to width is in this list's ranges.
  bool RangeMeets(const Range& r) const;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::vector<std::variant<std::string, Range>> items_;
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts_;  // the plain items
  std::uint64_t listedValues_ = 0;
  std::uint64_t listedBytes_ = 0;
  // The values of the ranges as written: padded_[w] those of width w written with leading
  // zeros (values of fewer than w digits); plain_[d] those of d digits written without
  // (the ranges of width up to d), d = 1 .. 10.
  std::map<std::size_t, Intervals> padded_;
  std::array<Intervals, 11> plain_{};
};

// The list as ExpandNumberList builds it: appends the items of text to list.
inline void ExpandNumberList(std::string_view text, NumberList& list) { list.Add(text); }

}  // namespace vl
