#include "service/QtLineDetector.h"

#include <climits>
#include <cstdlib>

namespace vl {

const QtLineRules QtLineRules::kQt{false, QtLineDetector::kUnansweredIdleBits, true, 2, false,
                                   DtmfReceiver::FourthColumn::None, false};
const QtLineRules QtLineRules::kQt4{true, 2000, false, 4, true, DtmfReceiver::FourthColumn::AB, true};

QtLineDetector::QtLineDetector(int line, QtLineEvents& events, bool continuous, const QtLineRules& rules)
    : line_(line), events_(events), continuous_(continuous), rules_(rules), digits_(rules.fourthColumn) {}

bool QtLineDetector::CountActivity(std::uint8_t x) {
  if (x > kQt4QuietLevel) {
    // Up to 50; a count a ring burst set above that goes on growing.
    if (holdCount_ != kQt4ActiveAt && holdCount_ < INT_MAX) ++holdCount_;
    idleStateBits_ = 0;
    if (!enabled_ && holdCount_ == kQt4ActiveAt) {
      enabled_ = true;
      events_.LineActive(line_);
    }
  } else if (holdCount_ > 0) {
    --holdCount_;
  }
  if (enabled_ && holdCount_ == 0) Release();
  return enabled_;
}

void QtLineDetector::OnStateBit(bool active) {
  if (active) {
    if (holdCount_ < kEnableAfter) ++holdCount_;
    if (!enabled_ && named_ && holdCount_ == kEnableAfter) enabled_ = true;
    return;
  }
  if (holdCount_ > 0) --holdCount_;
  if (enabled_ && holdCount_ == 0) Release();
}

void QtLineDetector::Release() {
  if (recording_ && (state_ != kRinging || answered_ || continuous_)) {
    events_.FinishRecording(line_);
    recording_ = false;
  }
  jumps_ = 0;
  history_ = {};
  preCount_ = 0;
  lastJumpAt_ = 0;
  digits_.Reset();
  dialDone_ = false;
  if (state_ != kRinging || answered_) {
    EndCall(true, rules_.lineFreeOnEveryRelease);
  } else if (idleStateBits_ == rules_.unansweredIdle) {
    EndCall(false, true);  // the caller gave up
  } else {
    ++idleStateBits_;
  }
}

void QtLineDetector::EndCall(bool clearAnswered, bool lineFree) {
  if (lineFree) events_.WriteLineFreeFile(line_);
  events_.LineReleased(line_);
  sampleCount_ = 0;
  rings_ = 0;
  state_ = kIdle;
  number_.clear();
  ringEnd_.reset();
  postCount_ = 0;
  idleStateBits_ = 0;
  enabled_ = false;
  if (clearAnswered) answered_ = false;
}

void QtLineDetector::OnSamples(std::span<const std::uint8_t> samples, std::chrono::milliseconds now) {
  if (!enabled_ && !rules_.activityFromSamples) return;
  constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
  std::size_t run = kNoRun;  // first sample of the stretch that goes to the recording
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::uint8_t x = samples[i];
    if (rules_.activityFromSamples) {
      // A release finishes the recording: what it has of this frame goes in first.
      if (run != kNoRun && x <= kQt4QuietLevel && holdCount_ <= 1) {
        events_.RecordAudio(line_, samples.subspan(run, i - run));
        run = kNoRun;
      }
      if (!CountActivity(x)) continue;
    }
    if (preCount_ < kBufferSize && (!rules_.preBufferOnlyBeforeAnswer || state_ == kIdle ||
                                    (state_ == kRinging && !answered_)))
      pre_[preCount_++] = x;
    bool record = true;
    if (continuous_) {
      if (!recording_) {
        events_.StartRecording(line_, {});
        recording_ = true;
      }
    } else {
      if (state_ == kIdle || (state_ == kRinging && !answered_)) Detect(x, now);
      if (state_ == kOutgoing) {
        post_[postCount_++] = x;
        if (postCount_ == kDialBlock) {
          if (!dialDone_) dialDone_ = CollectDigits(Post());
          postCount_ = 0;
        }
      }
      history_ = {history_[1], history_[2], x};
      if (++sampleCount_ == kOutgoingAfter && state_ != kRinging) BeginOutgoing();
      record = state_ == kOutgoing || (state_ == kRinging && answered_);
    }
    if (record && run == kNoRun) {
      run = i;
    } else if (!record && run != kNoRun) {
      events_.RecordAudio(line_, samples.subspan(run, i - run));
      run = kNoRun;
    }
  }
  if (run != kNoRun) events_.RecordAudio(line_, samples.subspan(run));
}

void QtLineDetector::Detect(std::uint8_t x, std::chrono::milliseconds now) {
  if (!rules_.activityFromSamples) idleStateBits_ = 0;  // a QT4 line counts quiet samples itself
  if (jumps_ < kRingStepsPerBurst && std::abs(x - history_[0]) > kRingStep && history_[0] != 0) {
    const long long gap = sampleCount_ - lastJumpAt_;
    if (gap > 70 && gap < 400) {
      if (++jumps_ == kRingStepsPerBurst) OnRingBurst();
    } else if (gap != 1) {  // a step spread over two samples counts once
      jumps_ = 0;
    }
    lastJumpAt_ = sampleCount_;
  }
  if (jumps_ == kRingStepsPerBurst) {
    if (std::abs(x - history_[2]) < kQuietStep) {
      if (++quietRun_ == kQuietAfterBurst) {
        ringEnd_ = now;
        jumps_ = 0;
        postCount_ = 0;
      }
    } else {
      quietRun_ = 0;
    }
  }
  if (state_ == kRinging && !answered_ && ringEnd_) {
    if (now - *ringEnd_ < kAnsweredAfter) {
      if (postCount_ < kBufferSize) post_[postCount_++] = x;
    } else {
      Answer();
    }
  }
}

void QtLineDetector::OnRingBurst() {
  state_ = kRinging;
  if (rings_ >= 1 && rings_ <= rules_.lastFskRing) {
    std::string found = events_.DecodeFskCallerId(line_, Post());
    if (number_.empty()) number_ = std::move(found);
  }
  holdCount_ = kHoldAfterRing;
  ++rings_;
  events_.RingBurst(line_, rings_);
  if (rings_ == 1) {
    ScanDtmf(std::span(pre_).first(preCount_));
    events_.WriteRingingFile(line_);
  } else if (rings_ <= 3) {
    ScanDtmf(Post());
  }
  quietRun_ = 0;
}

void QtLineDetector::ScanDtmf(std::span<const std::uint8_t> samples) {
  const std::string found = events_.ScanDtmfCallerId(line_, samples);
  if (!found.empty()) events_.WriteNumberFile(found, true, line_ + 1);
}

void QtLineDetector::Answer() {
  if (rings_ == 1 || (rings_ == 2 && number_.empty())) {
    std::string found = events_.DecodeFskCallerId(line_, Post());
    if (number_.empty()) number_ = found;
    events_.WriteNumberFile(found, true, line_ + 1);
  } else {
    events_.WriteNumberFile(number_, true, line_ + 1);
  }
  holdCount_ = kHoldAfterAnswer;
  events_.StartRecording(line_, Post());
  recording_ = true;
  answered_ = true;
}

void QtLineDetector::BeginOutgoing() {
  state_ = kOutgoing;
  postCount_ = 0;
  events_.StartRecording(line_, {});
  recording_ = true;
  events_.WriteNumberFile("", false, line_ + 1);
  // Digits dialled before the call was known are in the pre-buffer.
  for (long long at = 0; at < kOutgoingAfter && !dialDone_; at += kDialBlock) {
    dialDone_ = CollectDigits(std::span(pre_).subspan(at, kDialBlock));
  }
}

bool QtLineDetector::CollectDigits(std::span<const std::uint8_t> block) {
  std::string found;
  DialDigitCollector::ToneSink dump;
  if (rules_.dumpDialTones) dump = [this](std::span<const std::uint8_t> tone) { events_.DialTone(line_, tone); };
  const bool done = digits_.Collect(block, found, dump);
  for (char key : found) {
    if (number_.size() >= kMaxDialledDigits) break;  // the number file counts its text in one byte
    number_ += key;
    events_.WriteNumberFile(number_, false, line_ + 1);
  }
  return done;
}

}  // namespace vl
