#include "common/platform/Mutex.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace vl {
namespace {

using namespace std::chrono_literals;

// A flag and its waiters, written the way the programs use the lock.
class Gate {
 public:
  void Open() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    open_ = true;
    changed_.NotifyAll();
  }
  // True when the gate opened, false when stop came first.
  bool WaitOpen(const std::stop_token& stop) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    while (!open_)
      if (!changed_.Wait(mutex_, stop)) return false;
    return true;
  }
  // Waits until the gate opens or the deadline passes.
  bool WaitOpenUntil(std::chrono::steady_clock::time_point deadline) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    while (!open_)
      if (!changed_.WaitUntil(mutex_, deadline)) return open_;
    return true;
  }
  // Lets go of the lock around work, as a worker does around a request.
  bool OpenAroundUnlockedWork() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    lock.Unlock();
    Open();
    lock.Lock();
    return open_;
  }

 private:
  Mutex mutex_;
  ConditionVariable changed_;
  bool open_ GUARDED_BY(mutex_) = false;
};

TEST(ConditionVariable, WakesOnNotifyAndOnStop) {
  {
    Gate gate;
    std::stop_source stop;
    auto waiter = std::async(std::launch::async, [&] { return gate.WaitOpen(stop.get_token()); });
    gate.Open();
    EXPECT_TRUE(waiter.get());
  }
  {
    Gate gate;
    std::stop_source stop;
    auto waiter = std::async(std::launch::async, [&] { return gate.WaitOpen(stop.get_token()); });
    stop.request_stop();
    EXPECT_FALSE(waiter.get());
  }
  {
    // A stop requested before the wait never sleeps.
    Gate gate;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(gate.WaitOpen(stop.get_token()));
  }
}

TEST(ConditionVariable, DeadlineEndsTheWait) {
  Gate gate;
  EXPECT_FALSE(gate.WaitOpenUntil(std::chrono::steady_clock::now() + 10ms));
  gate.Open();
  EXPECT_TRUE(gate.WaitOpenUntil(std::chrono::steady_clock::now() + 1h));
}

TEST(MutexLock, UnlockAndLockAgainInsideTheScope) {
  Gate gate;
  // Open() takes the lock itself: it would wait forever if Unlock() had not let go.
  EXPECT_TRUE(gate.OpenAroundUnlockedWork());
}

TEST(TimedMutex, GivesUpWhileAnotherThreadHoldsIt) {
  TimedMutex mutex;
  mutex.Lock();
  auto other = std::async(std::launch::async, [&] {
    if (!mutex.TryLockFor(10ms)) return false;
    mutex.Unlock();
    return true;
  });
  EXPECT_FALSE(other.get());
  mutex.Unlock();
  auto later = std::async(std::launch::async, [&] {
    if (!mutex.TryLockFor(1h)) return false;
    TimedMutexLock lock(mutex, std::adopt_lock);
    return true;
  });
  EXPECT_TRUE(later.get());
}

}  // namespace
}  // namespace vl
