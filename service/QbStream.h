// What a QB recorder's reads carry, one 64-byte read at a time. A read holds one frame at any
// phase: two 0xFF sync bytes, the signalling bytes of channels A and B, then one stereo sample
// of each of the 30 lines; the frame's bytes wrap around the end of the read.
//
// Per read: the family heartbeat; every 40000 frames the device record (idle pattern, names,
// detection request); the signalling pairs, found by a walk that goes on across reads; the
// frame check (a good frame has exactly its two 0xFF bytes, where the previous frame had
// them); the SyncState ('-' while the lines carry nothing, D[0..62] all zero); every 80000
// frames the QualityPercent of this device; then the audio into the lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "service/CaptureContext.h"
#include "service/QbLines.h"
#include "service/QbSignalDecoder.h"

namespace vl {

class QbStream {
 public:
  static constexpr std::size_t kReadSize = 64;
  static constexpr int kRefreshFrames = 40000;
  static constexpr int kQualityFrames = 80000;
  static constexpr int kNoQuality = 255;

  QbStream(const CaptureContext& context, std::string serial);
  QbStream(const QbStream&) = delete;
  QbStream& operator=(const QbStream&) = delete;

  std::optional<std::size_t> Record() const { return lines_.Record(); }

  void HandleRead(std::span<const std::uint8_t, kReadSize> d);
  // A read that was short or failed without losing the device.
  void SkippedRead() { firstPass_ = false; }
  // The device is gone: its SyncState shows it.
  void DeviceLost();
  void FinishAll(bool renameNow) { lines_.FinishAll(renameNow); }

  // For tests.
  const QbLines& Lines() const { return lines_; }

 private:
  void PairStep(std::uint8_t x);
  void WriteSyncState(int state);
  void WriteQuality(int percent);

  const CaptureContext context_;
  const std::string serial_;
  QbSignalDecoder decoder_;
  QbLines lines_;

  int pairState_ = 0;
  std::uint8_t signalA_ = 0;
  int frameCount_ = 0;
  int goodFrames_ = 0;
  // Where the previous frame had its 0xFF bytes; none before the first frame, which is judged on
  // its own.
  int firstFfPos_ = -1, secondFfPos_ = -1;
  int lastSyncState_ = 0;
  bool firstPass_ = true;
  int lastQuality_ = kNoQuality;  // this device's, as its record shows it
  std::array<std::uint8_t, QbLines::kAudioBytes> audio_{};
};

}  // namespace vl
