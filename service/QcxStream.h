// QCX: the QC recording engine as a plain object fed with blocks of the QC stream of any length:
// the QC thread's and the QCX thread's own, and one per QCX recorder that sends over Ethernet,
// fed by the packet capture.
//
// A QC recorder carries eight lines as four pairs of two sides. The stream is one byte sequence
// of frames: the marker 0xFF, the pair byte (0..3 for pairs 1..4), then four A-law bytes: side 1
// first and second channel, side 2 first and second channel. A frame counts only with exactly
// four data bytes before the next marker; a frame may span blocks. Each side is recorded as one
// stereo file whose line field is pair and side ("32").
//
// A channel's silence measure rises by the idle step on an idle code (0x3F, 0xD5, 0xFC, 0x55) and
// falls by the active step on any other byte; a side starts when both its channels reach 0 and
// ends when either reaches 65535 (with the defaults 4 and 2000: 33 active bytes start a side,
// about 2 s of idle codes end it). When a side has collected a second, both sides of its pair
// are appended.
//
// Destroyed, it finishes its recordings with everything it holds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "service/CaptureContext.h"
#include "service/QcCountFile.h"
#include "service/StereoRecording.h"

namespace vl {

class QCX {
 public:
  static constexpr int kPairs = 4;
  static constexpr std::uint8_t kMarker = 0xFF;
  static constexpr std::int32_t kIdle = 65535;

  // heartbeat: the family's (QC for the QC thread, QCX for the others). The steps come from
  // count.txt, which is created when missing.
  QCX(const CaptureContext& context, std::string serial, FamilyHeartbeat& heartbeat);
  ~QCX();
  QCX(const QCX&) = delete;
  QCX& operator=(const QCX&) = delete;

  const std::string& Serial() const { return serial_; }
  const QcSteps& Steps() const { return steps_; }

  void ParseQcBlock(std::span<const std::uint8_t> block);
  void FinishAll(bool renameNow);

  // For tests: pair 1..4, side 1..2.
  const StereoRecording& Side(int pair, int side) const { return sides_[Index(pair, side)].recording; }

 private:
  struct SideState {
    StereoRecording recording;
    std::array<std::int32_t, 2> idle{kIdle, kIdle};
  };
  static std::size_t Index(int pair, int side) { return static_cast<std::size_t>(2 * (pair - 1) + side - 1); }

  void HandleQcFrame(const std::array<std::uint8_t, 4>& bytes, int pair);
  void AppendQcPair(int pair);

  const CaptureContext context_;
  const std::string serial_;
  FamilyHeartbeat& heartbeat_;
  QcSteps steps_;
  std::vector<SideState> sides_;  // by Index(pair, side)

  // The parser: the current pair (0: none), what it collected, whether a pair byte is due.
  int pair_ = 0;
  std::array<std::uint8_t, 4> collected_{};
  int count_ = 0;
  bool pairByteDue_ = false;
};

}  // namespace vl
