#include "common/NumberList.h"

#include <algorithm>

namespace vl {
namespace {

constexpr std::uint32_t kMaxValue = 2147483647;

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

std::uint64_t PowerOfTen(std::size_t exponent) {
  std::uint64_t p = 1;
  for (std::size_t i = 0; i < exponent && p <= kMaxValue; ++i) p *= 10;
  return p;
}

}  // namespace

bool NumberList::Range::Contains(std::string_view text) const {
  if (!AllDigits(text)) return false;
  // A value is written unpadded once its digits reach the width, padded to it before.
  if (text.size() < width) return false;
  if (text.size() > width && text.front() == '0') return false;
  std::optional<std::uint32_t> value = WholeNumber(text);
  return value && *value >= first && *value <= last;
}

void NumberList::Add(std::string_view text) {
  auto separator = [](char c) { return c == ';' || c == ',' || c == ' '; };
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !separator(text[i])) continue;
    std::string_view item = text.substr(start, i - start);
    start = i + 1;
    if (item.empty()) continue;
    std::size_t dash = item.find('-');
    if (dash == std::string_view::npos || dash == 0)
      AddText(std::string(item));
    else
      AddRange(item.substr(0, dash), item.substr(dash + 1));
  }
}

void NumberList::AddText(std::string text) {
  if (!texts_.insert(text).second) return;
  entries_.emplace_back(std::move(text));
}

void NumberList::AddRange(std::string_view low, std::string_view high) {
  std::optional<std::uint32_t> a = WholeNumber(low);
  std::optional<std::uint32_t> b = WholeNumber(high);
  if (!a || !b || *a > *b) return;
  std::uint64_t count = std::uint64_t{*b} - *a + 1;
  // Each listed value is at most as wide as the wider bound.
  const std::uint64_t bytes = count * std::max<std::uint64_t>(low.size(), high.size());
  if (count <= kMaxListedRange && listedValues_ + count <= kMaxListedValues &&
      listedBytes_ + bytes <= kMaxListedBytes) {
    listedValues_ += count;
    listedBytes_ += bytes;
    for (std::uint64_t v = *a; v <= *b; ++v)
      AddText(Padded(static_cast<std::uint32_t>(v), low.size()));
    return;
  }
  entries_.emplace_back(Range{*a, *b, low.size()});
  ++rangeCount_;
}

bool NumberList::Contains(std::string_view text) const {
  if (texts_.count(std::string(text))) return true;
  if (rangeCount_ == 0) return false;
  for (const auto& entry : entries_)
    if (const Range* r = std::get_if<Range>(&entry); r && r->Contains(text)) return true;
  return false;
}

bool NumberList::Intersects(const NumberList& other) const {
  const NumberList& small = texts_.size() <= other.texts_.size() ? *this : other;
  const NumberList& large = &small == this ? other : *this;
  for (const std::string& t : small.texts_)
    if (large.Contains(t)) return true;
  for (const std::string& t : large.texts_)
    if (small.rangeCount_ && small.Contains(t)) return true;
  for (const auto& e1 : entries_) {
    const Range* r1 = std::get_if<Range>(&e1);
    if (!r1) continue;
    for (const auto& e2 : other.entries_) {
      const Range* r2 = std::get_if<Range>(&e2);
      if (!r2) continue;
      std::uint64_t lo = std::max(r1->first, r2->first);
      std::uint64_t hi = std::min(r1->last, r2->last);
      // Two widths write a value alike only once it has at least the larger width's digits.
      if (r1->width != r2->width) {
        std::size_t wider = std::max(r1->width, r2->width);
        lo = std::max<std::uint64_t>(lo, wider <= 1 ? 0 : PowerOfTen(wider - 1));
      }
      if (lo <= hi) return true;
    }
  }
  return false;
}

std::optional<std::vector<std::string>> NumberList::Texts() const {
  if (rangeCount_ != 0) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(std::get<std::string>(entry));
  return out;
}

}  // namespace vl
