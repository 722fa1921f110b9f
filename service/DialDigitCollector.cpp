#include "service/DialDigitCollector.h"

#include <algorithm>

namespace vl {

bool DialDigitCollector::Collect(std::span<const std::uint8_t> block, std::string& digits) {
  while (true) {
    // The receiver may read up to the sample at which the collector gives up; a digit found on
    // the way moves that sample on.
    const long long giveUpAt = lastDigitEnd_ + kGiveUpAfter + 1;
    const long long room = giveUpAt - receiver_.Position();
    if (room <= 0) return true;
    const auto n = static_cast<std::size_t>(std::min<long long>(room, static_cast<long long>(block.size())));
    found_.clear();
    receiver_.Feed(block.first(n), found_);
    for (const DtmfReceiver::Key& k : found_) {
      digits += k.key;
      lastDigitEnd_ = k.end;
    }
    block = block.subspan(n);
    if (block.empty()) return false;
  }
}

}  // namespace vl
