// Number lists typed by operators (allowed lines, filters) and taken from notices.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/NumberList.h"

using namespace vl;

namespace {

// Items of a list text, as the list splits them.
template <typename F>
void ForEachItem(std::string_view text, F f) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(";, ", start);
    f(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

// About how many texts the full expansion of a list text holds: the cost of checking it
// text by text. Items that are no ranges count one.
std::uint64_t ExpansionSize(std::string_view text) {
  std::uint64_t total = 0;
  ForEachItem(text, [&](std::string_view item) {
    std::size_t dash = item.find('-');
    std::uint64_t a = 0, b = 0;
    if (dash == std::string_view::npos || dash == 0 ||
        std::from_chars(item.data(), item.data() + dash, a).ec != std::errc() ||
        std::from_chars(item.data() + dash + 1, item.data() + item.size(), b).ec != std::errc())
      total += 1;
    else
      total += b >= a ? b - a + 1 : 0;
  });
  return total;
}

// Lists whose expansion is checked text by text; larger ones only through their answers.
constexpr std::uint64_t kCheckedTexts = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t cut = bytes.find('|');
  std::string_view first = bytes.substr(0, cut);
  std::string_view second = cut == std::string_view::npos ? "" : bytes.substr(cut + 1);
  NumberList a(first);
  NumberList b(second);
  if (ExpansionSize(first) <= kCheckedTexts) {
    if (auto texts = a.Texts()) {
      for (const std::string& t : *texts)
        if (!a.Contains(t)) std::abort();
      // Listed texts meet the other list exactly when one of them is in it.
      bool meet = false;
      for (const std::string& t : *texts) meet = meet || b.Contains(t);
      if (meet != a.Intersects(b)) std::abort();
    }
  }
  if (a.Intersects(b) != b.Intersects(a)) std::abort();
  if (a.Empty() == a.Intersects(a)) std::abort();
  // Every item of the second part queried against the first, as a text.
  ForEachItem(second, [&](std::string_view item) { a.Contains(item); });
  return 0;
}
