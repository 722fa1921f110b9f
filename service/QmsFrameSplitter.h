// SplitQmsStream's state: a QMS recorder's USB stream cut into frames at 0A FF 0A FF 0A, with
// the device's rules on top of the shared splitter (DelimitedFrames.h):
//   - the first complete frame is a piece (the stream began before the thread read) and is
//     dropped, as is the first one after an exchange, whose read took in part of it;
//   - frames of kMinQmsFrame bytes or fewer are dropped;
//   - a frame keeps its first kMaxFrame bytes; the bytes beyond are dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/DelimitedFrames.h"
#include "service/QmsFrameSink.h"

namespace vl {

inline constexpr std::array<std::uint8_t, 5> kQmsFrameEnd = {0x0A, 0xFF, 0x0A, 0xFF, 0x0A};

class QmsFrameSplitter {
 public:
  static constexpr std::size_t kMaxFrame = 10000;

  QmsFrameSplitter() : frames_(kQmsFrameEnd, kMaxFrame) {}

  // onFrame(std::span<const std::uint8_t>) for every frame that is handed on.
  template <class OnFrame>
  void Feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
    frames_.Feed(bytes, [&](std::span<const std::uint8_t> frame, std::size_t length) {
      if (discard_) {
        discard_ = false;
        return;
      }
      if (length > kMinQmsFrame) onFrame(frame);
    });
  }

  // The frame in progress lost bytes (an exchange read them as part of its answer): the next
  // complete frame is dropped.
  void DropFrameInProgress() { discard_ = true; }

 private:
  DelimitedFrames frames_;
  bool discard_ = true;
};

}  // namespace vl
