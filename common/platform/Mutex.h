// The process's own locks, annotated so that clang checks who holds what (ThreadAnnotations.h):
// a Mutex, a TimedMutex for waits with a time-out, the scoped MutexLock, and a
// ConditionVariable that waits on them. A std::lock_guard on these would hide the lock from the
// check, so they are taken only through MutexLock or Lock()/Unlock().
//
//   MutexLock lock(mutex_);
//   while (queue_.empty() && !stopping_) changed_.Wait(mutex_);
//
// Waits take no predicate: the condition is tested in the caller's loop, where the check sees
// the lock held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

#include "common/platform/ThreadAnnotations.h"

namespace vl {

class ConditionVariable;

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
  bool TryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  // Tells the check that the caller holds the lock (a callback run under it); checks nothing.
  void AssertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  friend class ConditionVariable;
  std::mutex mutex_;
};

// A mutex whose waiters may give up after a while (the Windows events the server's lists had).
class CAPABILITY("mutex") TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
  // False when the lock was not free within `wait`.
  bool TryLockFor(std::chrono::milliseconds wait) TRY_ACQUIRE(true) { return mutex_.try_lock_for(wait); }

 private:
  std::timed_mutex mutex_;
};

// Holds a lock for its scope; Unlock() and Lock() let go of it and take it again inside it.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  // Takes over a lock the caller has already taken (after TryLock).
  MutexLock(Mutex& mutex, std::adopt_lock_t) REQUIRES(mutex) : mutex_(mutex) {}
  ~MutexLock() RELEASE() {
    if (held_) mutex_.Unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() RELEASE() {
    mutex_.Unlock();
    held_ = false;
  }
  void Lock() ACQUIRE() {
    mutex_.Lock();
    held_ = true;
  }

 private:
  Mutex& mutex_;
  bool held_ = true;
};

// MutexLock for a TimedMutex, taken whole or after a successful TryLockFor:
//
//   if (!mutex_.TryLockFor(wait_)) return false;
//   TimedMutexLock lock(mutex_, std::adopt_lock);
class SCOPED_CAPABILITY TimedMutexLock {
 public:
  explicit TimedMutexLock(TimedMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  TimedMutexLock(TimedMutex& mutex, std::adopt_lock_t) REQUIRES(mutex) : mutex_(mutex) {}
  ~TimedMutexLock() RELEASE() { mutex_.Unlock(); }
  TimedMutexLock(const TimedMutexLock&) = delete;
  TimedMutexLock& operator=(const TimedMutexLock&) = delete;

 private:
  TimedMutex& mutex_;
};

// Waits release the mutex while they sleep and hold it again when they return. Every wait may
// also return without a notification; callers test their condition in a loop.
class ConditionVariable {
  // The stop-aware waits of the standard take a predicate: this one lets one wake-up through,
  // and the caller's loop decides.
  struct Once {
    bool woken = false;
    bool operator()() { return std::exchange(woken, true); }
  };

 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void Wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock lock(mutex.mutex_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();
  }
  // False when the time ran out.
  template <class Rep, class Period>
  bool WaitFor(Mutex& mutex, std::chrono::duration<Rep, Period> timeout) REQUIRES(mutex) {
    std::unique_lock lock(mutex.mutex_, std::adopt_lock);
    bool notified = cv_.wait_for(lock, timeout) == std::cv_status::no_timeout;
    lock.release();
    return notified;
  }
  template <class Clock, class Duration>
  bool WaitUntil(Mutex& mutex, std::chrono::time_point<Clock, Duration> deadline) REQUIRES(mutex) {
    std::unique_lock lock(mutex.mutex_, std::adopt_lock);
    bool notified = cv_.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return notified;
  }
  // Also returns when stop is requested; false then.
  bool Wait(Mutex& mutex, const std::stop_token& stop) REQUIRES(mutex) {
    std::unique_lock lock(mutex.mutex_, std::adopt_lock);
    cv_.wait(lock, stop, Once());
    lock.release();
    return !stop.stop_requested();
  }
  template <class Clock, class Duration>
  bool WaitUntil(Mutex& mutex, const std::stop_token& stop, std::chrono::time_point<Clock, Duration> deadline)
      REQUIRES(mutex) {
    std::unique_lock lock(mutex.mutex_, std::adopt_lock);
    cv_.wait_until(lock, stop, deadline, Once());
    lock.release();
    return !stop.stop_requested();
  }

  void NotifyOne() { cv_.notify_one(); }
  void NotifyAll() { cv_.notify_all(); }

 private:
  std::condition_variable_any cv_;
};

}  // namespace vl
