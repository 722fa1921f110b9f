#include "common/NumberList.h"

#include <algorithm>

namespace vl {
namespace {

constexpr std::uint32_t kMaxValue = 2147483647;
constexpr std::size_t kMaxDigits = 10;

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of 0 to 2147483647 in decimal digits (leading zeros allowed).
std::optional<std::uint32_t> WholeNumber(std::string_view text) {
  if (!AllDigits(text)) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > kMaxValue) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::string Padded(std::uint32_t value, std::size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Values of d digits run from LowestOfDigits(d) to HighestOfDigits(d); one digit from 0.
// Past ten digits no value is left (the largest has ten).
std::uint64_t PowerOfTen(std::size_t exponent) {
  std::uint64_t p = 1;
  for (std::size_t i = 0; i < std::min(exponent, kMaxDigits); ++i) p *= 10;
  return p;
}
std::uint64_t LowestOfDigits(std::size_t d) { return d <= 1 ? 0 : PowerOfTen(d - 1); }
std::uint64_t HighestOfDigits(std::size_t d) { return std::min<std::uint64_t>(PowerOfTen(d) - 1, kMaxValue); }

void Merge(std::vector<std::pair<std::uint32_t, std::uint32_t>>& intervals) {
  std::sort(intervals.begin(), intervals.end());
  std::size_t out = 0;
  for (const auto& i : intervals) {
    if (out > 0 && std::uint64_t{i.first} <= std::uint64_t{intervals[out - 1].second} + 1) {
      intervals[out - 1].second = std::max(intervals[out - 1].second, i.second);
    } else {
      intervals[out++] = i;
    }
  }
  intervals.resize(out);
}

// Whether some value of lo..hi lies in the sorted, merged intervals.
bool Overlaps(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& intervals, std::uint64_t lo,
              std::uint64_t hi) {
  if (lo > hi) return false;
  // The first interval that does not end before lo.
  auto it = std::lower_bound(intervals.begin(), intervals.end(), lo,
                             [](const auto& i, std::uint64_t v) { return i.second < v; });
  return it != intervals.end() && it->first <= hi;
}

}  // namespace

void NumberList::Add(std::string_view text) {
  auto separator = [](char c) { return c == ';' || c == ',' || c == ' '; };
  const std::size_t most = 1 + static_cast<std::size_t>(std::count_if(text.begin(), text.end(), separator));
  items_.reserve(items_.size() + most);
  texts_.reserve(texts_.size() + most);
  std::size_t start = 0;
  bool ranges = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !separator(text[i])) continue;
    std::string_view item = text.substr(start, i - start);
    start = i + 1;
    if (item.empty()) continue;
    std::size_t dash = item.find('-');
    if (dash == std::string_view::npos || dash == 0) {
      if (texts_.insert(std::string(item)).second) items_.emplace_back(std::string(item));
    } else {
      AddRange(item.substr(0, dash), item.substr(dash + 1));
      ranges = true;
    }
  }
  if (ranges) Index();
}

void NumberList::AddRange(std::string_view low, std::string_view high) {
  std::optional<std::uint32_t> a = WholeNumber(low);
  std::optional<std::uint32_t> b = WholeNumber(high);
  if (!a || !b || *a > *b) return;
  const std::uint64_t count = std::uint64_t{*b} - *a + 1;
  // Each listed value is at most as wide as the wider bound.
  const std::uint64_t bytes = count * std::max<std::uint64_t>(low.size(), high.size());
  const bool listed = count <= kMaxListedRange && listedValues_ + count <= kMaxListedValues &&
                      listedBytes_ + bytes <= kMaxListedBytes;
  if (listed) {
    listedValues_ += count;
    listedBytes_ += bytes;
  }
  items_.emplace_back(Range{*a, *b, low.size(), listed});
}

void NumberList::Index() {
  padded_.clear();
  for (Intervals& i : plain_) i.clear();
  for (const auto& item : items_) {
    const Range* r = std::get_if<Range>(&item);
    if (!r) continue;
    // Values of fewer digits than the width are written with leading zeros ...
    if (r->width >= 2 && r->first < LowestOfDigits(r->width))
      padded_[r->width].emplace_back(r->first,
                                     static_cast<std::uint32_t>(std::min<std::uint64_t>(r->last, LowestOfDigits(r->width) - 1)));
    // ... the others as they are, so a text of d digits meets every range of width up to d.
    for (std::size_t d = std::max<std::size_t>(r->width, 1); d <= kMaxDigits; ++d) {
      std::uint64_t lo = std::max<std::uint64_t>(r->first, LowestOfDigits(d));
      std::uint64_t hi = std::min<std::uint64_t>(r->last, HighestOfDigits(d));
      if (lo <= hi) plain_[d].emplace_back(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi));
    }
  }
  for (auto& [width, intervals] : padded_) Merge(intervals);
  for (Intervals& i : plain_) Merge(i);
}

bool NumberList::InRanges(std::uint32_t value, std::size_t digits, bool padded) const {
  if (padded) {
    auto it = padded_.find(digits);
    return it != padded_.end() && Overlaps(it->second, value, value);
  }
  return digits <= kMaxDigits && Overlaps(plain_[digits], value, value);
}

bool NumberList::Contains(std::string_view text) const {
  if (texts_.find(text) != texts_.end()) return true;
  std::optional<std::uint32_t> value = WholeNumber(text);
  if (!value) return false;
  // "0" is one digit written as it is; any other leading zero is padding.
  return InRanges(*value, text.size(), text.size() > 1 && text.front() == '0');
}

bool NumberList::RangeMeets(const Range& r) const {
  if (r.width >= 2 && r.first < LowestOfDigits(r.width)) {
    auto it = padded_.find(r.width);
    if (it != padded_.end() && Overlaps(it->second, r.first, std::min<std::uint64_t>(r.last, LowestOfDigits(r.width) - 1)))
      return true;
  }
  for (std::size_t d = std::max<std::size_t>(r.width, 1); d <= kMaxDigits; ++d)
    if (Overlaps(plain_[d], std::max<std::uint64_t>(r.first, LowestOfDigits(d)),
                 std::min<std::uint64_t>(r.last, HighestOfDigits(d))))
      return true;
  return false;
}

bool NumberList::Intersects(const NumberList& other) const {
  for (const auto& [a, b] : {std::pair{this, &other}, std::pair{&other, this}}) {
    for (const std::string& t : a->texts_)
      if (b->Contains(t)) return true;
  }
  for (const auto& item : items_)
    if (const Range* r = std::get_if<Range>(&item); r && other.RangeMeets(*r)) return true;
  return false;
}

std::optional<std::vector<std::string>> NumberList::Texts() const {
  for (const auto& item : items_)
    if (const Range* r = std::get_if<Range>(&item); r && !r->listed) return std::nullopt;
  std::vector<std::string> out;
  std::unordered_set<std::string, TextHash, std::equal_to<>> seen;
  for (const auto& item : items_) {
    if (const std::string* text = std::get_if<std::string>(&item)) {
      if (seen.insert(*text).second) out.push_back(*text);
      continue;
    }
    const Range& r = std::get<Range>(item);
    for (std::uint64_t v = r.first; v <= r.last; ++v) {
      std::string text = Padded(static_cast<std::uint32_t>(v), r.width);
      if (seen.insert(text).second) out.push_back(std::move(text));
    }
  }
  return out;
}

}  // namespace vl
