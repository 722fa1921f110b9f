#include "service/QtStreamStandin.h"

namespace vl {

void QtStreamStandin::Feed(std::span<const std::uint8_t> bytes) {
  for (std::size_t p = 0; p < bytes.size(); ++p) {
    std::uint8_t b = bytes[p];
    if (p == 0 && statePending_) {
      statePending_ = false;
      StateByte(b);
      countdown_ = activeCount_ + 1;
      continue;
    }
    if (b == 0xFE) {
      if (frames_ == 0 || !namesRead_) {
        named_ = actions_.NamedLines();
        namesRead_ = true;
      }
      ++frames_;
      if (bytesInFrame_ == static_cast<std::uint32_t>(activeCount_) * 256) ++goodFrames_;
      bytesInFrame_ = 0;
      if (frames_ >= 300) {
        actions_.Quality(static_cast<int>(goodFrames_ * 100 / frames_));
        frames_ = goodFrames_ = 0;
        namesRead_ = false;
      }
      if (p + 1 == bytes.size()) {
        statePending_ = true;
      } else {
        StateByte(bytes[++p]);
        countdown_ = activeCount_ + 1;
      }
      continue;
    }
    if (activeCount_ == 0) continue;
    ++bytesInFrame_;
    --countdown_;
    if (countdown_ < 1) countdown_ = activeCount_;  // a frame longer than it should be
    int line = activeLines_[countdown_ - 1];
    if (countdown_ == 1) countdown_ = activeCount_ + 1;
    if (enabled_[line]) Sample(line, b);
  }
}

void QtStreamStandin::StateByte(std::uint8_t state) {
  activeCount_ = 0;
  for (int line = 0; line < 4; ++line) {
    if (state & (1u << line)) {
      if (hold_[line] < 3) ++hold_[line];
      if (!enabled_[line] && named_[line] && hold_[line] == 3) enabled_[line] = true;
      activeLines_[activeCount_++] = line;
    } else {
      if (hold_[line] > 0) --hold_[line];
      if (!enabled_[line] || hold_[line] != 0) continue;
      if (actions_.Recording(line)) actions_.FinishRecording(line);
      actions_.LineFreeNotice(line);
      enabled_[line] = false;
      state_[line] = 0;
      sampleCount_[line] = 0;
    }
  }
}

void QtStreamStandin::Sample(int line, std::uint8_t x) {
  if (syncMode_ != 0) {
    if (!actions_.Recording(line)) actions_.StartEmpty(line);
    actions_.RecordSample(line, x);
    return;
  }
  if (state_[line] == 0 && ++sampleCount_[line] >= 28000) {
    state_[line] = 2;
    actions_.StartEmpty(line);
    actions_.NumberFile(line, "", false);
  }
  if (state_[line] == 2) actions_.RecordSample(line, x);
}

}  // namespace vl
