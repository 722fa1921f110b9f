// Digits dialled on an outgoing call, read from the line's audio block by block by the DTMF
// receiver (DtmfReceiver.h). The collector gives up 15 s after the end of the last digit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "service/DtmfReceiver.h"

namespace vl {

class DialDigitCollector {
 public:
  static constexpr long long kGiveUpAfter = 120000;  // samples after the last digit

  // Runs over one block (the detection hands 2000 samples at a time); appends the keys found
  // to digits. Returns true once it has given up: the caller stops calling for this call.
  bool Collect(std::span<const std::uint8_t> block, std::string& digits);

  void Reset() { *this = DialDigitCollector(); }

 private:
  DtmfReceiver receiver_;
  long long lastDigitEnd_ = 0;
  std::vector<DtmfReceiver::Key> found_;
};

}  // namespace vl
