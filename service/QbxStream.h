// QBX: the QB recording engine as a plain object fed with blocks of the QBX stream of any length,
// from its USB thread or, for a recorder that sends over Ethernet, from the packet capture.
//
// Two 0xFF bytes in a row separate frames; a frame is the 62 bytes between two such pairs: the
// signalling bytes of channels A and B, then one stereo sample of each of the 30 lines. A single
// 0xFF inside a frame is a data byte. When both signalling bytes are 0xFF the stream shows four
// 0xFF bytes and the frame is rebuilt with them. Anything else that puts three 0xFF bytes in a
// row, or leaves other than 62 bytes between pairs, drops that frame and the next starts cleanly.
// Frames go to the detection of the idle pattern when one is requested, else, while an idle
// pattern is set, through the signalling decoder and the line step.
//
// Destroyed, it finishes its recordings with everything it holds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "service/CaptureContext.h"
#include "service/QbLines.h"
#include "service/QbSignalDecoder.h"

namespace vl {

class QBX {
 public:
  static constexpr int kFrameSize = 62;
  static constexpr int kRefreshBlocks = 5000;

  QBX(const CaptureContext& context, std::string serial);
  ~QBX();
  QBX(const QBX&) = delete;
  QBX& operator=(const QBX&) = delete;

  const std::string& Serial() const { return serial_; }
  std::optional<std::size_t> Record() const { return lines_.Record(); }

  void HandleQbxData(std::span<const std::uint8_t> block);
  void FinishAll(bool renameNow) { lines_.FinishAll(renameNow); }

  // For tests.
  const QbLines& Lines() const { return lines_; }
  int FramePos() const { return framePos_; }

 private:
  void CompleteFrame();

  const CaptureContext context_;
  const std::string serial_;
  QbSignalDecoder decoder_;
  QbLines lines_;

  int blockCount_ = 0;
  // Both stop counting where their value no longer matters, so no stream is long enough to
  // overflow them: 0xFF bytes in a row at 5, bytes of an overlong frame at 63.
  int ffRun_ = 0;
  int framePos_ = 0;
  std::array<std::uint8_t, kFrameSize> frame_{};
  bool firstPass_ = true;
  int lastSyncState_ = 0;
};

}  // namespace vl
