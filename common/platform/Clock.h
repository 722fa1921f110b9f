// Time as the logic sees it: a steady count for intervals, wall time for dates, and sleeps that a
// stop request cuts short. Logic takes a Clock& so tests drive time by hand (ManualClock).
#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>

#include "common/platform/Mutex.h"

namespace vl {

// A wall time in the machine's time zone, as dates and times are shown and stored.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator==(const LocalTime&) const = default;
};
LocalTime ToLocalTime(std::chrono::system_clock::time_point when);

class Clock {
 public:
  virtual ~Clock() = default;

  // Steady time since an arbitrary start; never goes back.
  virtual std::chrono::milliseconds Now() const = 0;
  // Wall time, for dates and times shown or stored.
  virtual std::chrono::system_clock::time_point WallNow() const = 0;
  // Sleeps for d, or less when stop is requested. Returns false when woken by the stop request.
  virtual bool SleepFor(std::chrono::milliseconds d, std::stop_token stop = {}) = 0;
  // Sleeps until Now() reaches deadline (at once when it has), or less when stop is requested.
  // A deadline, not a length: time that passes before the sleep begins is not slept again.
  virtual bool SleepUntil(std::chrono::milliseconds deadline, std::stop_token stop = {}) {
    return SleepFor(deadline - Now(), stop);
  }
};

class SystemClock final : public Clock {
 public:
  static SystemClock& Instance();

  std::chrono::milliseconds Now() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  bool SleepFor(std::chrono::milliseconds d, std::stop_token stop = {}) override;
};

// Time moves only by Advance(); sleepers wake when it reaches their deadline.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point wallStart =
                           std::chrono::sys_days{std::chrono::year{2024} / 1 / 1});

  std::chrono::milliseconds Now() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  bool SleepFor(std::chrono::milliseconds d, std::stop_token stop = {}) override;
  bool SleepUntil(std::chrono::milliseconds deadline, std::stop_token stop = {}) override;

  void Advance(std::chrono::milliseconds d);
  // Sets the wall time without moving steady time (a clock change).
  void SetWall(std::chrono::system_clock::time_point wall);
  // Threads currently inside SleepFor or SleepUntil; tests wait for a thread to go to sleep before advancing.
  std::size_t Sleepers() const;
  void WaitForSleepers(std::size_t count) const;

 private:
  bool SleepUntilLocked(std::chrono::milliseconds deadline, std::stop_token stop) REQUIRES(mutex_);

  mutable Mutex mutex_;
  mutable ConditionVariable changed_;
  std::chrono::milliseconds now_ GUARDED_BY(mutex_){0};
  std::chrono::system_clock::time_point wall0_ GUARDED_BY(mutex_);  // wall time at now_ == 0
  std::size_t sleepers_ GUARDED_BY(mutex_) = 0;
};

}  // namespace vl
