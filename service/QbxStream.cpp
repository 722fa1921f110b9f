#include "service/QbxStream.h"

#include <algorithm>
#include <cstring>

#include "common/DeviceFileAccess.h"
#include "common/Names.h"

namespace vl {
namespace {

constexpr int kFfRunCap = 5;
constexpr int kFramePosCap = QBX::kFrameSize + 1;

}  // namespace

QBX::QBX(const CaptureContext& context, std::string serial)
    : context_(context),
      serial_(std::move(serial)),
      decoder_(DchFileWriter(context_, context_.shared->qbxDch, serial_)),
      lines_(context_, serial_, kQbxRules) {}

QBX::~QBX() { lines_.FinishAll(true); }

void QBX::HandleQbxData(std::span<const std::uint8_t> block) {
  if (block.empty()) return;
  context_.shared->qbxHeartbeat.Beat(*context_.clock, context_.managerFolder, serial_);
  if (blockCount_ == 0 || blockCount_ == kRefreshBlocks) {
    lines_.Refresh();
    if (blockCount_ == kRefreshBlocks) blockCount_ = 0;
  }
  ++blockCount_;

  bool allZero = true;
  std::span<const std::uint8_t> rest = block;
  while (!rest.empty()) {
    if (rest.front() == 0xFF) {
      allZero = false;
      if (ffRun_ < kFfRunCap) ++ffRun_;
      if (ffRun_ == 2) {
        if (framePos_ == kFrameSize) CompleteFrame();
        framePos_ = 0;
      }
      rest = rest.subspan(1);
      continue;
    }
    // A run of data bytes up to the next 0xFF: the 0xFF bytes before it decide about its
    // first byte only.
    const auto* next = static_cast<const std::uint8_t*>(std::memchr(rest.data(), 0xFF, rest.size()));
    const std::size_t n = next ? static_cast<std::size_t>(next - rest.data()) : rest.size();
    const auto run = rest.first(n);
    rest = rest.subspan(n);
    if (allZero) allZero = std::all_of(run.begin(), run.end(), [](std::uint8_t x) { return x == 0; });
    if (ffRun_ == 4) {
      frame_[0] = frame_[1] = 0xFF;
      framePos_ = 2;
    } else if (ffRun_ == 1 && framePos_ < kFrameSize) {
      frame_[static_cast<std::size_t>(framePos_++)] = 0xFF;
    }
    ffRun_ = 0;
    if (framePos_ < kFrameSize) {
      const std::size_t room = static_cast<std::size_t>(kFrameSize - framePos_);
      std::copy_n(run.begin(), std::min(n, room), frame_.begin() + framePos_);
    }
    framePos_ = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(framePos_) + n, kFramePosCap));
  }

  const int state = allZero ? 0 : 1;
  if ((firstPass_ || state != lastSyncState_) && lines_.Record())
    WriteDeviceField(context_.managerFolder / names::kDeviceFileQb, DeviceFileKind::Qb, *lines_.Record(),
                     kSyncStateOffset, std::string_view(state ? "+" : "-"), OpenAttempts{1, {}});
  lastSyncState_ = state;
  firstPass_ = false;
}

void QBX::CompleteFrame() {
  if (lines_.DetectRequest()) {
    lines_.Detect(frame_.data() + 2);
  } else if (lines_.Examining()) {
    decoder_.HandleSignalling(frame_[0], frame_[1]);
    lines_.LineStep(frame_.data() + 2);
  }
}

}  // namespace vl
