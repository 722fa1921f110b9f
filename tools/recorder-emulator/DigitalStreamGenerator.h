// The byte stream of a digital-line recorder played from a scenario (DigitalScenario.h), as a
// pure function of it: frame f is the same whenever it is asked for, so tests recompute what any
// line sent and compare recordings byte for byte.
//
// Time runs in ticks of 1/8000 s. QB and QBX send one 64-byte frame per tick: 0xFF 0xFF, the
// signalling bytes of channels A and B, then the stereo sample (two bytes) of each of lines
// 1..30. QC and QCX send four 6-byte frames per tick, pairs 1..4 in turn: 0xFF, the pair byte
// 0..3, then side 1's two bytes and side 2's two bytes.
//
// Signalling: a channel carries the flag 0x7E while idle; a character c goes out as the byte
// holding c's bits in reverse order (least significant bit first in time, the earliest bit of a
// byte being its bit 7), which is how the recorder's decoder reads characters on the boundary
// its flags set.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/recorder-emulator/DigitalScenario.h"

namespace vl::emu {

class DigitalStreamGenerator {
 public:
  static constexpr int kTicksPerSecond = 8000;
  static constexpr std::uint8_t kSignalIdle = 0x7E;

  static std::unique_ptr<DigitalStreamGenerator> Create(const DigitalScenario& scenario, std::string& error);
  ~DigitalStreamGenerator();

  DigitalFraming Framing() const { return framing_; }
  std::size_t FrameSize() const { return framing_ == DigitalFraming::Qb ? 64 : 6; }
  int FramesPerTick() const { return framing_ == DigitalFraming::Qb ? 1 : 4; }
  int Lines() const { return framing_ == DigitalFraming::Qb ? 30 : 8; }
  std::uint64_t BytesPerSecond() const { return FrameSize() * FramesPerTick() * kTicksPerSecond; }
  int Phase() const { return phase_; }
  // Ticks before the unplug; none when the stream never ends.
  std::optional<std::int64_t> TickCount() const { return ticks_; }

  void AppendFrame(std::int64_t frame, std::vector<std::uint8_t>& out) const;
  // The stream of every tick before `until`, from its first byte (the phase applied).
  std::vector<std::uint8_t> Render(std::int64_t untilTick) const;
  // Sequential delivery: at most maxBytes more of the stream; false once it has ended.
  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out);
  // Bytes that go out once the frame in progress is complete, before the next frame (a
  // recorder's answer). The frames and their audio stay what they are.
  void Insert(std::span<const std::uint8_t> bytes);
  // The tick of the next frame Produce renders: how far the stream has come.
  std::int64_t NextTick() const { return next_ / FramesPerTick(); }
  static std::int64_t TickAt(std::chrono::milliseconds t) { return t.count() * kTicksPerSecond / 1000; }

  // Line as the scenario numbers it (0-based).
  bool LineActive(int line, std::int64_t tick) const;
  // The two bytes the line sent in each tick of [from, to), first channel first.
  std::vector<std::uint8_t> SentAudio(int line, std::int64_t fromTick, std::int64_t toTick) const;

  // The byte that carries character c on a signalling channel.
  static std::uint8_t SignalByte(std::uint8_t c);

 private:
  struct Interval {
    std::int64_t start, end;
    int every;
  };
  struct Signal {
    std::int64_t start;
    std::string text;
  };
  DigitalStreamGenerator() = default;
  std::uint8_t Sample(int line, int channel, std::int64_t tick) const;
  std::uint8_t SignalAt(int channel, std::int64_t tick) const;
  static bool In(const std::vector<Interval>& list, std::int64_t frame, bool stepped);

  DigitalFraming framing_ = DigitalFraming::Qb;
  int phase_ = 0;
  std::uint8_t idle_[2] = {0x55, 0x55};
  std::vector<std::vector<std::pair<std::int64_t, bool>>> activity_;  // per line: tick, active from then
  std::vector<Signal> signals_[2];
  std::vector<Interval> broken_, zeros_;  // in frames
  std::optional<std::int64_t> ticks_;

  std::int64_t next_ = 0;  // next frame Produce renders
  std::vector<std::uint8_t> pending_;
  std::size_t pendingAt_ = 0;
  std::vector<std::uint8_t> inserts_;
};

}  // namespace vl::emu
