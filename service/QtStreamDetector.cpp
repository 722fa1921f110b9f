#include "service/QtStreamDetector.h"

namespace vl {

QtStreamDetector::QtStreamDetector(QtLineEvents& events, bool continuous) : events_(events) {
  for (int line = 0; line < kQtLines; ++line) lines_[line] = std::make_unique<QtLineDetector>(line, events, continuous);
}

void QtStreamDetector::Feed(std::span<const std::uint8_t> bytes, std::chrono::milliseconds now) {
  now_ = now;
  walker_.Feed(bytes, *this);
}

void QtStreamDetector::Flush(std::chrono::milliseconds now) {
  now_ = now;
  walker_.Flush(*this);
}

void QtStreamDetector::OnQtFrame(const QtFrame& frame) {
  if (frame.hasLineState) {
    for (int line = 0; line < kQtLines; ++line) lines_[line]->OnStateBit(frame.lineState & (1u << line));
  }
  for (int line = 0; line < kQtLines; ++line) {
    if (!frame.samples[line].empty()) lines_[line]->OnSamples(frame.samples[line], now_);
  }
}

}  // namespace vl
