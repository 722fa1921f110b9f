// Digits dialled on an outgoing call, read from the line's audio block by block by the DTMF
// receiver (DtmfReceiver.h). The collector gives up 15 s after the end of the last digit.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "service/DtmfReceiver.h"

namespace vl {

class DialDigitCollector {
 public:
  static constexpr long long kGiveUpAfter = 120000;  // samples after the last digit
  // The samples of one key's tone, as far as they lie in the block being collected.
  using ToneSink = std::function<void(std::span<const std::uint8_t>)>;

  explicit DialDigitCollector(DtmfReceiver::FourthColumn fourth = DtmfReceiver::FourthColumn::None)
      : fourth_(fourth), receiver_(fourth) {}

  // Runs over one block (the detection hands 2000 samples at a time); appends the keys found
  // to digits, and hands each key's tone to onTone when given. Returns true once it has given
  // up: the caller stops calling for this call.
  bool Collect(std::span<const std::uint8_t> block, std::string& digits, const ToneSink& onTone = {});

  void Reset() { *this = DialDigitCollector(fourth_); }

 private:
  DtmfReceiver::FourthColumn fourth_;
  DtmfReceiver receiver_;
  long long lastDigitEnd_ = 0;
  std::vector<DtmfReceiver::Key> found_;
};

}  // namespace vl
