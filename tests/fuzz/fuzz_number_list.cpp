// Number lists typed by operators (allowed lines, filters) and taken from notices.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/NumberList.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t cut = bytes.find('|');
  std::string_view first = bytes.substr(0, cut);
  std::string_view second = cut == std::string_view::npos ? "" : bytes.substr(cut + 1);
  NumberList a(first);
  NumberList b(second);
  if (auto texts = a.Texts()) {
    for (const std::string& t : *texts)
      if (!a.Contains(t)) std::abort();
    // Listed texts meet the other list exactly when one of them is in it.
    bool meet = false;
    for (const std::string& t : *texts) meet = meet || b.Contains(t);
    if (meet != a.Intersects(b)) std::abort();
  }
  if (a.Intersects(b) != b.Intersects(a)) std::abort();
  if (a.Empty() == a.Intersects(a)) std::abort();
  // Every item of the second part queried against the first, as a text.
  std::size_t start = 0;
  while (start <= second.size()) {
    std::size_t end = second.find_first_of(";, ", start);
    std::string_view item = second.substr(start, end - start);
    a.Contains(item);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return 0;
}
