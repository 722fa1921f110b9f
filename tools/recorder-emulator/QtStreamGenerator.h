// The byte stream of a QT recorder played from a scenario (QtScenario.h). Every 32 ms the
// recorder sends one frame: the marker 0xFE, the line-state byte (bit 0 = line 1 .. bit 3 =
// line 4 active), then 256 samples of each active line, interleaved from the highest active
// line down to the lowest. Samples are 8-bit unsigned at 8000 Hz, 128 at rest, and never 0xFE.
//
// The stream is a pure function of the scenario: frame k covers samples 256k .. 256k + 255 of
// every line (time 32k ms onwards), a line's bit in frame k is its state at the frame's start,
// and the audio of any stretch can be computed again at any time (SentAudio), so tests compare
// recordings byte for byte without keeping what was sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/recorder-emulator/QtScenario.h"

namespace vl::emu {

class QtStreamGenerator {
 public:
  static constexpr int kSampleRate = 8000;
  static constexpr int kFrameSamples = 256;
  static constexpr std::chrono::milliseconds kFrameTime{32};
  static constexpr std::uint8_t kMarker = 0xFE;

  // Audio the program supplies for `clip` events: 8000 Hz, 1.0 = full scale.
  using Clips = std::map<std::string, std::vector<double>, std::less<>>;

  // nullptr with a reason when the scenario plays a clip that clips lacks.
  static std::unique_ptr<QtStreamGenerator> Create(const QtScenario& scenario, Clips clips, std::string& error);
  ~QtStreamGenerator();

  // Frames before the unplug; none when the scenario never unplugs (the stream is endless).
  std::optional<std::int64_t> FrameCount() const { return frameCount_; }

  // Appends the bytes of frame k.
  void AppendFrame(std::int64_t k, std::vector<std::uint8_t>& out) const;
  // All frames that start before `until`, from the first.
  std::vector<std::uint8_t> Render(std::chrono::milliseconds until) const;

  // Sequential delivery for the emulated device; false once the stream has ended (bytes
  // appended by that call still count). Produce appends at most maxBytes, splitting frames;
  // ProduceUntil appends every frame that starts before `until` (device time since the start),
  // for a player that paces the stream by the clock.
  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out);
  bool ProduceUntil(std::chrono::milliseconds until, std::vector<std::uint8_t>& out);
  // Paces Produce by device time: frame k goes out once elapsed() reaches the end of its 32 ms,
  // as a recorder sends what it has sampled. elapsed counts from the stream's start.
  void PaceBy(std::function<std::chrono::milliseconds()> elapsed) { elapsed_ = std::move(elapsed); }

  // Line 0..3.
  bool LineActive(int line, std::int64_t frame) const;
  // The line's kFrameSamples samples of frame k, whether or not the line is active then.
  void LineSamples(int line, std::int64_t frame, std::uint8_t* out) const { RenderLine(line, frame, out); }
  // The samples sent for the line in the frames that start in [from, to), in order.
  std::vector<std::uint8_t> SentAudio(int line, std::chrono::milliseconds from, std::chrono::milliseconds to) const;

  // Peak amplitude (1.0 = full scale) of a sine of the given level.
  static double Amplitude(double dBm0);
  // The recorder's sample for a signal value: 128 + 128 x value, rounded and kept within
  // 0..253, so that no sample is the marker 0xFE.
  static std::uint8_t ToQtSample(double value);

 private:
  struct Line;
  QtStreamGenerator() = default;
  void RenderLine(int line, std::int64_t frame, std::uint8_t* out) const;
  bool Ended() const;

  std::vector<std::unique_ptr<Line>> lines_;
  Clips clips_;
  std::optional<std::int64_t> frameCount_;

  std::function<std::chrono::milliseconds()> elapsed_;
  std::int64_t next_ = 0;  // next frame to produce
  std::vector<std::uint8_t> pending_;
  std::size_t pendingAt_ = 0;
};

}  // namespace vl::emu
