// A QT recorder's byte stream in, line events out: the frame walk and the line-state detection
// of the four lines, driven by the capture thread with each read and the steady time of it.
//
// Drive it like this: construct once per device; answer LineNamesDue by calling SetNamed for
// each line from the device record (a device without a record leaves every line unnamed, so
// nothing records); call Feed with every read; write QualityChanged to the device record; when
// the device is lost call Flush, then finish whatever is still recording.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "service/QtFrameWalker.h"
#include "service/QtLineDetector.h"
#include "service/QtLineEvents.h"

namespace vl {

class QtStreamDetector : private QtFrameSink {
 public:
  // continuous: the settings' SyncMode is not 0, so lines record whenever they are enabled.
  QtStreamDetector(QtLineEvents& events, bool continuous);
  QtStreamDetector(const QtStreamDetector&) = delete;
  QtStreamDetector& operator=(const QtStreamDetector&) = delete;

  void Feed(std::span<const std::uint8_t> bytes, std::chrono::milliseconds now);
  // Hands the samples of an unfinished frame to the lines (the stream has ended).
  void Flush(std::chrono::milliseconds now);

  void SetNamed(int line, bool named) { lines_[line]->SetNamed(named); }
  const QtLineDetector& Line(int line) const { return *lines_[line]; }
  int LastQuality() const { return walker_.LastQuality(); }

 private:
  void OnQtFrame(const QtFrame& frame) override;
  void OnQtQualityWindowStart() override { events_.LineNamesDue(); }
  void OnQtQuality(int percent) override { events_.QualityChanged(percent); }

  QtLineEvents& events_;
  QtFrameWalker walker_;
  std::array<std::unique_ptr<QtLineDetector>, kQtLines> lines_;
  std::chrono::milliseconds now_{0};
};

}  // namespace vl
