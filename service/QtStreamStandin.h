// Stand-in for the QT frame walk and line-state detection until the shared versions arrive:
// frames, per-line samples, quality counts, line enabling and release, continuous recording and
// the outgoing-call start. Incoming calls, dialled digits and caller ID are not detected here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vl {

// What the detection asks of its capture thread; lines are counted from 0.
class QtLineActions {
 public:
  virtual ~QtLineActions() = default;
  virtual void StartWithAudio(int line, std::span<const std::uint8_t> audio) = 0;
  virtual void StartEmpty(int line) = 0;
  virtual bool Recording(int line) const = 0;
  virtual void RecordSample(int line, std::uint8_t sample) = 0;
  virtual void FinishRecording(int line) = 0;
  virtual void NumberFile(int line, std::string_view number, bool incoming) = 0;
  virtual void RingingNotice(int line) = 0;
  virtual void LineFreeNotice(int line) = 0;
  // Every 300 frames: the device's share of whole frames, 0..100.
  virtual void Quality(int percent) = 0;
  // Called at the first frame: the thread reads the line names then.
  virtual std::array<bool, 4> NamedLines() = 0;
};

class QtStreamStandin {
 public:
  QtStreamStandin(QtLineActions& actions, int syncMode) : actions_(actions), syncMode_(syncMode) {}
  void Feed(std::span<const std::uint8_t> bytes);

 private:
  void StateByte(std::uint8_t state);
  void Sample(int line, std::uint8_t x);

  QtLineActions& actions_;
  int syncMode_;
  std::uint32_t frames_ = 0, goodFrames_ = 0, bytesInFrame_ = 0;
  bool statePending_ = false, namesRead_ = false;
  int countdown_ = 0, activeCount_ = 0;
  std::array<int, 4> activeLines_{};
  std::array<bool, 4> named_{}, enabled_{};
  std::array<int, 4> hold_{}, state_{};
  std::array<std::uint32_t, 4> sampleCount_{};
};

}  // namespace vl
