#include "service/DialDigitCollector.h"

#include "service/DtmfDigitClassifier.h"

namespace vl {

bool DialDigitCollector::Collect(std::span<const std::uint8_t> block, std::string& digits) {
  for (std::uint8_t x : block) {
    if (dialPos_ - lastDigitEnd_ > kGiveUpAfter) return true;
    if (inTone_ && toneCount_ < kToneBufferSize) toneBuffer_[toneCount_++] = x;
    recent_[dialPos_ % kRecent] = x;
    if (x > kLoudAbove) {
      if (toneStart_ == -1) {
        toneStart_ = dialPos_;
        inTone_ = true;
        toneCount_ = 0;
      }
      lastLoud_ = dialPos_;
    } else if (dialPos_ - lastLoud_ > kToneEndGap && toneStart_ != -1) {
      if (lastLoud_ - toneStart_ >= kMinToneSamples) {
        inTone_ = false;
        char key = ClassifyDtmfDigit(std::span(toneBuffer_).first(kDtmfDigitBlock));
        if (key == 0) {
          std::array<std::uint8_t, kDtmfDigitBlock> last;
          for (std::size_t i = 0; i < last.size(); ++i) {
            last[i] = recent_[(lastLoud_ + 1 - kDtmfDigitBlock + i) % kRecent];
          }
          key = ClassifyDtmfDigit(last);
        }
        if (key != 0) {
          digits += key;
          lastDigitEnd_ = lastLoud_;
        }
      }
      toneStart_ = -1;
    }
    ++dialPos_;
  }
  return false;
}

}  // namespace vl
