#include "common/DelimitedFrames.h"

#include <stdexcept>

namespace vl {

DelimitedFrames::DelimitedFrames(std::span<const std::uint8_t> delimiter, std::size_t maxFrame)
    : delimiter_(delimiter.begin(), delimiter.end()), fallback_(delimiter.size(), 0), frame_(maxFrame) {
  if (delimiter_.empty()) throw std::invalid_argument("empty frame delimiter");
  // The failure table of a string matcher: for each prefix, the longest proper prefix that is
  // also its suffix.
  for (std::size_t i = 1, k = 0; i < delimiter_.size(); ++i) {
    while (k > 0 && delimiter_[i] != delimiter_[k]) k = fallback_[k - 1];
    if (delimiter_[i] == delimiter_[k]) ++k;
    fallback_[i] = k;
  }
}

}  // namespace vl
