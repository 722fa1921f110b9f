// The 30 lines of a QB or QBX recorder: which lines are examined, when each one's conversation
// starts and ends, its recording, the once-a-second appends, and the detection of the idle
// pattern on request. The QB thread and the QBX object feed it frames; their framing differs and
// so do a few constants (QbLineRules).
//
// A line is idle in a frame when its first byte is Msk1 or its second is Msk2 (the idle pattern
// the console sets in the device record). Idle frames raise its counter towards 65535 (idle),
// active frames lower it towards 0; reaching 0 starts a recording, reaching 65535 ends it. Only
// named lines are examined, and none while Msk1 and Msk2 are both 0 or a detection runs.
//
// The device's record in the QB file names the lines and holds the pattern; a device without a
// record names no line, so nothing of it records and none of the record's fields is touched.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/CaptureContext.h"
#include "service/StereoRecording.h"

namespace vl {

struct QbLineRules {
  int idleRise;      // an idle frame adds this ...
  int idleSnapFrom;  // ... or makes the counter 65535 at once from this value on
  int activeFall;    // an active frame takes this off while the counter is at least 2001, else makes it 0
  int detectFrames;  // frames a detection of the idle pattern counts
};

// QB: 319 active frames start a recording, 1639 idle frames end it; detection over 8001 frames.
inline constexpr QbLineRules kQbRules{40, 65496, 200, 8001};
// QBX: 33 active frames start one, 8125 idle frames end it; detection over 8000 frames.
inline constexpr QbLineRules kQbxRules{8, 64991, 2000, 8000};

class QbLines {
 public:
  static constexpr int kLines = 30;
  static constexpr std::size_t kAudioBytes = 2 * kLines;  // line k: bytes 2k and 2k + 1
  static constexpr std::uint16_t kIdle = 65535;

  // Finds the device's record in the QB file (a missing one is logged once).
  QbLines(const CaptureContext& context, std::string serial, const QbLineRules& rules);
  ~QbLines();  // finishes what still records

  std::optional<std::size_t> Record() const { return record_; }

  // Msk1, Msk2, a detection request ('+' at 63) and the line names from the device record.
  // A line that records but is no longer examined is finished. A record that does not read
  // leaves everything as it was.
  void Refresh();
  // The line names alone.
  void ReadNamedLines();

  bool DetectRequest() const { return detectRequest_; }
  bool Examining() const { return msk1_ != 0 || msk2_ != 0; }

  // One frame's 60 audio bytes into the detection of the idle pattern.
  void Detect(const std::uint8_t* audio);
  // One frame's 60 audio bytes through every named line; then the once-a-second append.
  void LineStep(const std::uint8_t* audio);

  // Every open recording appended and finished (renamed at once when renameNow).
  void FinishAll(bool renameNow);

  // For tests.
  const StereoRecording& Line(int k) const { return lines_[static_cast<std::size_t>(k)]; }
  std::uint16_t IdleCount(int k) const { return idle_[static_cast<std::size_t>(k)]; }

 private:
  void EndDetection();
  bool Examined(std::size_t k) const { return named_[k] && Examining(); }

  const CaptureContext& context_;
  const std::string serial_;
  const QbLineRules rules_;
  std::optional<std::size_t> record_;

  std::uint8_t msk1_ = 0, msk2_ = 0;
  bool detectRequest_ = false;
  std::array<bool, kLines> named_{};
  std::array<std::uint16_t, kLines> idle_;
  std::vector<StereoRecording> lines_;  // side by side: the line step visits every one per frame
  int flushCount_ = 0;

  // Detection: how often each pair of bytes was seen, and the pairs in the order first seen
  // (the first of equal counts wins). Made at the first detection.
  int detectFrames_ = 0;
  std::vector<std::uint32_t> pairCounts_;
  std::vector<std::uint16_t> pairOrder_;
};

}  // namespace vl
