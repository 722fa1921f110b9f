// The QT recorder's byte stream split into frames: a 0xFE marker, the line-state byte, then 256
// samples of every active line, interleaved from the highest active line down to the lowest.
// Samples are never 0xFE, so a marker is the only way back into step after lost or garbled bytes.
//
// Bytes may arrive in chunks of any size; the walk keeps its place across Feed calls. A frame
// is handed on as soon as it holds its 256 samples per active line (so the last frame before a
// device is lost is not kept back), and a frame that a marker cuts short is handed on with what
// it had. An overlong frame (a marker was lost) goes on in further pieces without a line-state byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vl {

inline constexpr std::uint8_t kQtFrameMarker = 0xFE;
inline constexpr int kQtLines = 4;
inline constexpr int kQtSamplesPerFrame = 256;  // per active line
inline constexpr int kQtQualityFrames = 300;    // frames per quality figure
inline constexpr int kQtNoQuality = 255;        // no quality reported yet

struct QtFrame {
  // False for the further pieces of an overlong frame: same lines, no new line-state byte.
  bool hasLineState = true;
  // Bit 0 = line 1 .. bit 3 = line 4 active; bits 4..7 carry nothing.
  std::uint8_t lineState = 0;
  // Samples by line index 0..3, valid only during the call that hands the frame on.
  std::array<std::span<const std::uint8_t>, kQtLines> samples;
};

class QtFrameSink {
 public:
  virtual ~QtFrameSink() = default;
  virtual void OnQtFrame(const QtFrame& frame) = 0;
  // At the first marker and at the first marker of every later quality window: the moment the
  // capture thread refreshes the line names from the device file.
  virtual void OnQtQualityWindowStart() {}
  // Every 300 frames, when the share of good frames (in percent, truncated) differs from the
  // figure this device reported last. A good frame holds exactly 256 samples per active line.
  virtual void OnQtQuality(int percent) { (void)percent; }
};

class QtFrameWalker {
 public:
  void Feed(std::span<const std::uint8_t> bytes, QtFrameSink& sink);
  // Hands on the samples of a frame still open (the stream has ended).
  void Flush(QtFrameSink& sink);

  int LastQuality() const { return lastQuality_; }

 private:
  void OnMarker(QtFrameSink& sink);
  void OnLineState(std::uint8_t state, QtFrameSink& sink);
  void Deliver(QtFrameSink& sink);

  bool expectLineState_ = false;  // the byte before was a marker
  std::uint8_t lineState_ = 0;
  bool lineStateDelivered_ = true;

  int activeCount_ = 0;
  std::array<std::uint8_t, kQtLines> activeLines_{};  // line indexes, ascending
  int countdown_ = 0;                                 // position in the interleave, 1-based

  int frames_ = 0;
  int goodFrames_ = 0;
  int bytesInFrame_ = 0;
  int lastQuality_ = kQtNoQuality;  // per device: each device's own figure is what its record shows

  std::array<int, kQtLines> count_{};  // samples of the piece not yet handed on, by line
  int pieceSamples_ = 0;
  std::array<std::array<std::uint8_t, kQtSamplesPerFrame>, kQtLines> buffer_{};
};

}  // namespace vl
