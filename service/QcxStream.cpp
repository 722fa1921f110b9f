#include "service/QcxStream.h"

#include "common/RecordingName.h"

namespace vl {
namespace {

bool IsIdleCode(std::uint8_t x) { return x == 0x3F || x == 0xD5 || x == 0xFC || x == 0x55; }

}  // namespace

QCX::QCX(const CaptureContext& context, std::string serial, FamilyHeartbeat& heartbeat)
    : context_(context),
      serial_(std::move(serial)),
      heartbeat_(heartbeat),
      steps_(LoadCountFile(context_.managerFolder, context_.log, serial_)) {
  sides_.reserve(2 * kPairs);
  for (int pair = 1; pair <= kPairs; ++pair)
    for (int side = 1; side <= 2; ++side)
      sides_.push_back(SideState{StereoRecording(context_, serial_, QcLineField(pair, side))});
}

QCX::~QCX() { FinishAll(true); }

void QCX::FinishAll(bool renameNow) {
  for (auto& side : sides_) side.recording.Finish(renameNow);
}

void QCX::ParseQcBlock(std::span<const std::uint8_t> block) {
  if (block.empty()) return;
  heartbeat_.Beat(*context_.clock, context_.managerFolder, serial_);
  for (std::uint8_t x : block) {
    // 0xFF always starts a frame: no data byte has that value.
    if (x == kMarker) {
      if (pair_ != 0 && count_ == 4) HandleQcFrame(collected_, pair_);
      count_ = 0;
      pairByteDue_ = true;
    } else if (pairByteDue_) {
      pairByteDue_ = false;
      pair_ = x < kPairs ? x + 1 : 0;
    } else if (pair_ != 0) {
      if (count_ < 4)
        collected_[static_cast<std::size_t>(count_++)] = x;
      else
        count_ = 0;  // a fifth byte: this frame is not taken
    }
  }
}

void QCX::HandleQcFrame(const std::array<std::uint8_t, 4>& bytes, int pair) {
  for (int side = 1; side <= 2; ++side) {
    SideState& s = sides_[Index(pair, side)];
    const std::uint8_t first = bytes[static_cast<std::size_t>(2 * side - 2)];
    const std::uint8_t second = bytes[static_cast<std::size_t>(2 * side - 1)];
    for (std::size_t ch = 0; ch < 2; ++ch) {
      std::int32_t& count = s.idle[ch];
      if (IsIdleCode(ch == 0 ? first : second)) {
        if (count != kIdle) count = count > 65526 ? kIdle : count + steps_.idleStep;
      } else if (count != 0) {
        count = count <= 2000 ? 0 : count - steps_.activeStep;
      }
    }
    StereoRecording& recording = s.recording;
    if (recording.Recording() && (s.idle[0] == kIdle || s.idle[1] == kIdle)) recording.Finish();
    if (!recording.Recording() && s.idle[0] == 0 && s.idle[1] == 0) recording.Start();
    if (recording.Recording()) {
      recording.Store(first, second);
      if (recording.Pending() == StereoRecording::kAppendBytes) AppendQcPair(pair);
    }
  }
}

void QCX::AppendQcPair(int pair) {
  sides_[Index(pair, 1)].recording.Append();
  sides_[Index(pair, 2)].recording.Append();
}

}  // namespace vl
