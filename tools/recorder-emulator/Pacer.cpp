#include "tools/recorder-emulator/Pacer.h"

#include <algorithm>

namespace vl::emu {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

Pacer::Pacer(std::uint64_t bytesPerSecond, Clock::duration maxLag)
    : rate_(std::max<std::uint64_t>(bytesPerSecond, 1)),
      maxOwed_(std::max<std::uint64_t>(
          1, static_cast<std::uint64_t>(static_cast<unsigned __int128>(rate_) *
                                        std::chrono::duration_cast<std::chrono::nanoseconds>(maxLag).count() /
                                        kNanosPerSecond))) {}

void Pacer::Restart(Clock::time_point now) {
  start_ = now;
  sent_ = 0;
}

std::size_t Pacer::Due(Clock::time_point now) {
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
  if (elapsed <= 0) return 0;
  unsigned __int128 allowed = static_cast<unsigned __int128>(rate_) * static_cast<std::uint64_t>(elapsed) / kNanosPerSecond;
  if (allowed <= sent_) return 0;
  unsigned __int128 owed = allowed - sent_;
  if (owed > maxOwed_) {
    // Forget the time the host lost: as if the stream had started maxOwed bytes ago.
    Restart(now - std::chrono::nanoseconds(static_cast<std::int64_t>(
                      static_cast<unsigned __int128>(maxOwed_) * kNanosPerSecond / rate_)));
    owed = maxOwed_;
  }
  return static_cast<std::size_t>(owed);
}

}  // namespace vl::emu
