#include "service/QbStream.h"

#include "common/DeviceFileAccess.h"
#include "common/Names.h"

namespace vl {
namespace {

constexpr DeviceFileKind kQb = DeviceFileKind::Qb;
constexpr OpenAttempts kOnce{1, {}};
constexpr std::size_t kQualityOffset = 44;

}  // namespace

QbStream::QbStream(const CaptureContext& context, std::string serial)
    : context_(context),
      serial_(std::move(serial)),
      decoder_(DchFileWriter(context_, context_.shared->qbDch, serial_)),
      lines_(context_, serial_, kQbRules) {}

void QbStream::HandleRead(std::span<const std::uint8_t, kReadSize> d) {
  context_.shared->qbHeartbeat.Beat(*context_.clock, context_.managerFolder, serial_);
  if (frameCount_ == 0 || frameCount_ == kRefreshFrames) lines_.Refresh();

  // Signalling: the two bytes after every 0xFF pair of the stream.
  for (std::uint8_t x : d) {
    switch (pairState_) {
      case 0:
        pairState_ = x == 0xFF ? 1 : 0;
        break;
      case 1:
        pairState_ = x == 0xFF ? 2 : 0;
        break;
      case 2:
        signalA_ = x;
        pairState_ = 3;
        break;
      default:
        decoder_.HandleSignalling(signalA_, x);
        pairState_ = 0;
        break;
    }
  }

  // Frame check and the place of the audio.
  int zeros = 0, ffCount = 0, audioStart = -1;
  bool good = true, wrapped = false;
  auto sync = [&](int pos) {
    int& expected = ffCount == 0 ? firstFfPos_ : secondFfPos_;
    if (expected != -1 && expected != pos) good = false;
    expected = pos;
    ++ffCount;
  };
  for (int idx = 1; idx < static_cast<int>(kReadSize); ++idx) {
    const std::uint8_t c = d[static_cast<std::size_t>(idx - 1)];
    if (c == 0) ++zeros;
    if (c == 0xFF) {
      sync(idx - 1);
      if (d[static_cast<std::size_t>(idx)] == 0xFF) {
        if (idx == 63)
          wrapped = true;
        else
          audioStart = idx + 3;
      }
    }
  }
  if (audioStart == -1) audioStart = wrapped ? 2 : 3;
  if (d[63] == 0xFF) {
    if (secondFfPos_ != -1 && secondFfPos_ != 63) good = false;
    secondFfPos_ = 63;
    ++ffCount;
  }

  const int state = zeros == 63 ? 0 : 1;
  if (firstPass_ || state != lastSyncState_) WriteSyncState(state);

  ++frameCount_;
  if (ffCount == 2 && good) ++goodFrames_;
  if (frameCount_ == kQualityFrames) {
    WriteQuality(goodFrames_ * 100 / kQualityFrames);
    goodFrames_ = 0;
    frameCount_ = 0;
  }

  // Every frame's audio is taken, good or not.
  for (std::size_t m = 0; m < audio_.size(); ++m) audio_[m] = d[(static_cast<std::size_t>(audioStart) + m) % kReadSize];
  if (lines_.DetectRequest()) {
    lines_.Detect(audio_.data());
  } else if (lines_.Examining()) {
    lines_.LineStep(audio_.data());
  }
  firstPass_ = false;
}

void QbStream::DeviceLost() {
  if (lastSyncState_ == 1 || firstPass_) WriteSyncState(0);
}

void QbStream::WriteSyncState(int state) {
  if (!Record()) return;
  if (WriteDeviceField(context_.managerFolder / names::kDeviceFileQb, kQb, *Record(), kSyncStateOffset,
                       std::string_view(state ? "+" : "-"), kOnce))
    lastSyncState_ = state;
}

void QbStream::WriteQuality(int percent) {
  if (!Record() || percent == lastQuality_) return;
  const std::uint8_t value = static_cast<std::uint8_t>(percent);
  if (WriteDeviceField(context_.managerFolder / names::kDeviceFileQb, kQb, *Record(), kQualityOffset,
                       std::span<const std::uint8_t>(&value, 1), kOnce))
    lastQuality_ = percent;
}

}  // namespace vl
