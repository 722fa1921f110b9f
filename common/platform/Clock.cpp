#include "common/platform/Clock.h"

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vl {

using std::chrono::milliseconds;

namespace {
// A hundred years: far enough for any wait, near enough that adding it to a clock cannot overflow.
constexpr milliseconds kLongestSleep = std::chrono::hours(24 * 365 * 100);
}  // namespace

LocalTime ToLocalTime(std::chrono::system_clock::time_point when) {
  const time_t t = std::chrono::system_clock::to_time_t(when);
  struct tm tm {};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

SystemClock& SystemClock::Instance() {
  static SystemClock clock;
  return clock;
}

milliseconds SystemClock::Now() const {
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::chrono::system_clock::time_point SystemClock::WallNow() const { return std::chrono::system_clock::now(); }

bool SystemClock::SleepFor(milliseconds d, std::stop_token stop) {
  if (!stop.stop_possible()) {
    if (d > milliseconds::zero()) std::this_thread::sleep_for(std::min(d, kLongestSleep));
    return true;
  }
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  // A sleep "until stopped" (milliseconds::max()) would overflow the deadline into the past.
  const auto deadline = std::chrono::steady_clock::now() + std::min(d, kLongestSleep);
  // The predicate never holds: only the deadline or the stop request ends the wait.
  cv.wait_until(lock, stop, deadline, [] { return false; });
  return !stop.stop_requested();
}

ManualClock::ManualClock(std::chrono::system_clock::time_point wallStart) : wall0_(wallStart) {}

milliseconds ManualClock::Now() const {
  MutexLock lock(mutex_);
  return now_;
}

std::chrono::system_clock::time_point ManualClock::WallNow() const {
  MutexLock lock(mutex_);
  return wall0_ + now_;
}

bool ManualClock::SleepFor(milliseconds d, std::stop_token stop) {
  MutexLock lock(mutex_);
  return SleepUntilLocked(d > milliseconds::max() - now_ ? milliseconds::max() : now_ + d, stop);
}

bool ManualClock::SleepUntil(milliseconds deadline, std::stop_token stop) {
  MutexLock lock(mutex_);
  return SleepUntilLocked(deadline, stop);
}

bool ManualClock::SleepUntilLocked(milliseconds deadline, std::stop_token stop) {
  ++sleepers_;
  changed_.NotifyAll();
  while (now_ < deadline && changed_.Wait(mutex_, stop)) {
  }
  --sleepers_;
  return !stop.stop_requested();
}

void ManualClock::Advance(milliseconds d) {
  MutexLock lock(mutex_);
  now_ += d;
  changed_.NotifyAll();
}

void ManualClock::SetWall(std::chrono::system_clock::time_point wall) {
  MutexLock lock(mutex_);
  wall0_ = wall - now_;
}

std::size_t ManualClock::Sleepers() const {
  MutexLock lock(mutex_);
  return sleepers_;
}

void ManualClock::WaitForSleepers(std::size_t count) const {
  MutexLock lock(mutex_);
  while (sleepers_ < count) changed_.Wait(mutex_);
}

}  // namespace vl
