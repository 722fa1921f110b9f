#include "service/DialDigitCollector.h"

#include <algorithm>

namespace vl {

bool DialDigitCollector::Collect(std::span<const std::uint8_t> block, std::string& digits, const ToneSink& onTone) {
  while (true) {
    // The receiver may read up to the sample at which the collector gives up; a digit found on
    // the way moves that sample on.
    const long long giveUpAt = lastDigitEnd_ + kGiveUpAfter + 1;
    const long long room = giveUpAt - receiver_.Position();
    if (room <= 0) return true;
    const auto n = static_cast<std::size_t>(std::min<long long>(room, static_cast<long long>(block.size())));
    found_.clear();
    const long long blockStart = receiver_.Position();
    receiver_.Feed(block.first(n), found_);
    for (const DtmfReceiver::Key& k : found_) {
      digits += k.key;
      lastDigitEnd_ = k.end;
      if (!onTone) continue;
      // A tone begun in an earlier block is handed on from this block's start.
      const auto from = static_cast<std::size_t>(std::clamp<long long>(k.begin - blockStart, 0, static_cast<long long>(n)));
      const auto to = static_cast<std::size_t>(std::clamp<long long>(k.end - blockStart, 0, static_cast<long long>(n)));
      if (to > from) onTone(block.subspan(from, to - from));
    }
    block = block.subspan(n);
    if (block.empty()) return false;
  }
}

}  // namespace vl
