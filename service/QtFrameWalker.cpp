#include "service/QtFrameWalker.h"

namespace vl {

void QtFrameWalker::Feed(std::span<const std::uint8_t> bytes, QtFrameSink& sink) {
  for (std::uint8_t b : bytes) {
    if (b == kQtFrameMarker) {
      OnMarker(sink);
      continue;
    }
    if (expectLineState_) {
      expectLineState_ = false;
      OnLineState(b, sink);
      continue;
    }
    if (activeCount_ == 0) continue;  // no line to give it to: before the first marker, or noise
    ++bytesInFrame_;
    --countdown_;
    const int line = activeLines_[countdown_ - 1];
    if (count_[line] == kQtSamplesPerFrame) Deliver(sink);  // only after a Flush in mid-cycle
    buffer_[line][count_[line]++] = b;
    if (countdown_ == 1) countdown_ = activeCount_ + 1;
    if (++pieceSamples_ == activeCount_ * kQtSamplesPerFrame) Deliver(sink);
  }
}

void QtFrameWalker::Flush(QtFrameSink& sink) {
  if (!lineStateDelivered_ || pieceSamples_ > 0) Deliver(sink);
}

void QtFrameWalker::OnMarker(QtFrameSink& sink) {
  Flush(sink);  // a frame cut short goes on with what it had
  if (frames_ == 0) sink.OnQtQualityWindowStart();
  ++frames_;
  if (bytesInFrame_ == activeCount_ * kQtSamplesPerFrame) ++goodFrames_;
  bytesInFrame_ = 0;
  if (frames_ == kQtQualityFrames) {
    const int quality = goodFrames_ * 100 / frames_;
    if (quality != lastQuality_) {
      lastQuality_ = quality;
      sink.OnQtQuality(quality);
    }
    frames_ = goodFrames_ = 0;
  }
  expectLineState_ = true;
}

void QtFrameWalker::OnLineState(std::uint8_t state, QtFrameSink& sink) {
  lineState_ = state;
  lineStateDelivered_ = false;
  activeCount_ = 0;
  for (int line = 0; line < kQtLines; ++line) {
    if (state & (1u << line)) activeLines_[activeCount_++] = static_cast<std::uint8_t>(line);
  }
  countdown_ = activeCount_ + 1;
  if (activeCount_ == 0) Deliver(sink);  // complete already: no samples to wait for
}

void QtFrameWalker::Deliver(QtFrameSink& sink) {
  QtFrame frame;
  frame.hasLineState = !lineStateDelivered_;
  frame.lineState = lineState_;
  for (int line = 0; line < kQtLines; ++line) {
    frame.samples[line] = std::span<const std::uint8_t>(buffer_[line].data(), count_[line]);
  }
  lineStateDelivered_ = true;
  count_ = {};
  pieceSamples_ = 0;
  sink.OnQtFrame(frame);
}

}  // namespace vl
