// One analog line of a QT recorder: from the line-state bits and the line's samples it decides
// when the line may record, hears ring bursts, takes an incoming call as answered when no burst
// follows within 6 s, takes a line active for 3.5 s without ringing as an outgoing call, collects
// the dialled digits, and releases the line. In continuous mode every enabled line records from
// its first sample to its release.
//
// Counts are in samples (8000 a second) and in line-state bits (one per device frame); the only
// wall of time is the 6 s after a ring burst, measured on the steady time the caller passes in.
//
// A QT4 line (QtLineRules::Qt4) has no line-state bits: it counts its activity from its samples
// (a sample above 8 adds one, up to 50; a quieter one takes one away) and is active from the
// 50th, whether or not it has a name. The ring burst and the answer set the count as they set
// the hold of a QT line. It writes the line-free notice only after a ring that was not
// answered, 2000 quiet samples after its activity ran out; it runs the FSK decoder after rings
// 1 to 4, reads the keys 'a' and 'b' of the fourth DTMF column, and hands every dial tone on.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "service/DialDigitCollector.h"
#include "service/QtLineEvents.h"

namespace vl {

// Where the QT and QT4 lines differ.
struct QtLineRules {
  bool activityFromSamples;      // QT4: no line-state bits
  int unansweredIdle;            // inactive bits (QT) or quiet samples (QT4) that end an unanswered ring
  bool lineFreeOnEveryRelease;   // QT; a QT4 writes it only after an unanswered ring
  int lastFskRing;               // the FSK decoder runs at bursts after rings 1 .. this
  bool preBufferOnlyBeforeAnswer;
  DtmfReceiver::FourthColumn fourthColumn;
  bool dumpDialTones;            // each dial tone goes to QtLineEvents::DialTone

  static const QtLineRules kQt;
  static const QtLineRules kQt4;
};

class QtLineDetector {
 public:
  enum State { kIdle = 0, kRinging = 1, kOutgoing = 2 };

  static constexpr int kEnableAfter = 3;            // active line-state bits in a row
  static constexpr int kHoldAfterRing = 12000;      // inactive bits a ringing line stays enabled
  static constexpr int kHoldAfterAnswer = 50;       // ... an answered call
  static constexpr int kUnansweredIdleBits = 160;   // further inactive bits before an unanswered ring is over
  static constexpr int kBufferSize = 56000;         // pre- and post-buffer, samples
  static constexpr int kRingStep = 150;             // level step of the ring signal
  static constexpr int kRingStepsPerBurst = 4;
  static constexpr int kQuietAfterBurst = 200;      // samples that end a burst
  // A sample within this of the one before is quiet: the ring signal's edges move about 100
  // steps a sample, line noise even at -20 dBm0 seldom 40.
  static constexpr int kQuietStep = 40;
  static constexpr std::chrono::milliseconds kAnsweredAfter{6000};
  static constexpr long long kOutgoingAfter = 28000;  // samples of activity without ringing
  static constexpr int kDialBlock = 2000;
  static constexpr std::size_t kMaxDialledDigits = 50;
  static constexpr int kQt4ActiveAt = 50;   // activity count at which a QT4 line is active
  static constexpr int kQt4QuietLevel = 8;  // a QT4 sample at or below this is quiet

  QtLineDetector(int line, QtLineEvents& events, bool continuous, const QtLineRules& rules = QtLineRules::kQt);
  QtLineDetector(const QtLineDetector&) = delete;
  QtLineDetector& operator=(const QtLineDetector&) = delete;

  // Whether the line has a name in the device record; only enabling looks at it.
  void SetNamed(bool named) { named_ = named; }
  // The line's bit of one line-state byte.
  void OnStateBit(bool active);
  // The line's samples of one frame; dropped while the line is not enabled.
  void OnSamples(std::span<const std::uint8_t> samples, std::chrono::milliseconds now);

  bool Enabled() const { return enabled_; }
  bool Recording() const { return recording_; }
  State CallState() const { return state_; }
  bool Answered() const { return answered_; }
  int Rings() const { return rings_; }
  int HoldCount() const { return holdCount_; }
  const std::string& Number() const { return number_; }

 private:
  void Detect(std::uint8_t x, std::chrono::milliseconds now);
  void OnRingBurst();
  void Answer();
  void BeginOutgoing();
  bool CollectDigits(std::span<const std::uint8_t> block);
  void Release();
  void EndCall(bool clearAnswered, bool lineFree);
  // QT4: the activity count of one sample; false while the line is not active.
  bool CountActivity(std::uint8_t x);
  void ScanDtmf(std::span<const std::uint8_t> samples);
  std::span<const std::uint8_t> Post() const { return std::span(post_).first(postCount_); }

  const int line_;
  QtLineEvents& events_;
  const bool continuous_;
  const QtLineRules& rules_;

  bool named_ = false;
  bool enabled_ = false;
  bool recording_ = false;
  int holdCount_ = 0;

  State state_ = kIdle;
  bool answered_ = false;
  bool dialDone_ = false;
  int preCount_ = 0;
  int postCount_ = 0;
  int idleStateBits_ = 0;
  // 64-bit: a line held for days in continuous mode must not come round to 3.5 s again.
  long long sampleCount_ = 0;
  long long lastJumpAt_ = 0;
  int jumps_ = 0;
  int rings_ = 0;
  int quietRun_ = 0;
  // Empty until a burst ended; a tick of 0 must not read as "none".
  std::optional<std::chrono::milliseconds> ringEnd_;
  std::array<std::uint8_t, 3> history_{};  // oldest first
  std::string number_;

  DialDigitCollector digits_;
  std::array<std::uint8_t, kBufferSize> pre_{};
  std::array<std::uint8_t, kBufferSize> post_{};
};

}  // namespace vl
