// Real-time pacing of a device's stream: how many bytes may go out by a given moment at a
// fixed rate. Time is passed in, so the arithmetic is checked without waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vl::emu {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  // bytesPerSecond > 0. A host that stops reading for longer than maxLag does not get the
  // time it missed as one burst: a recorder's buffer would have overflowed by then anyway.
  explicit Pacer(std::uint64_t bytesPerSecond, Clock::duration maxLag = std::chrono::seconds(1));

  void Restart(Clock::time_point now);
  // Bytes that are due at now and not yet sent.
  std::size_t Due(Clock::time_point now);
  void Sent(std::size_t bytes) { sent_ += bytes; }

 private:
  std::uint64_t rate_;
  std::uint64_t maxOwed_;
  Clock::time_point start_{};
  std::uint64_t sent_ = 0;
};

}  // namespace vl::emu
