#include "tools/recorder-emulator/PatternSource.h"

#include <algorithm>

namespace vl::emu {

PatternSource::PatternSource(std::vector<std::uint8_t> pattern, std::uint64_t totalBytes)
    : pattern_(std::move(pattern)), left_(pattern_.empty() ? 0 : totalBytes) {}

bool PatternSource::Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  std::uint64_t n = std::min<std::uint64_t>(maxBytes, left_);
  for (std::uint64_t i = 0; i < n; ++i) {
    out.push_back(pattern_[next_]);
    next_ = (next_ + 1) % pattern_.size();
  }
  if (left_ != kEndless) left_ -= n;
  return left_ > 0;
}

}  // namespace vl::emu
