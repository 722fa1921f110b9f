// A thread object with the life cycle the programs' threads were written for: created suspended,
// started by Resume(), Execute() polls Terminated(), FreeOnTerminate makes it delete itself.
//
// A base class cannot start a thread before the derived object is built, so every TThread is
// created suspended; "created running" is construct-then-Resume().
//
// Derived classes whose Execute() uses their own members must stop the thread in their own
// destructor (TerminateAndWait()); ~TThread does it too, but by then derived members are gone.
// Never WaitFor() or delete a FreeOnTerminate thread once resumed: it may already be gone.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <stop_token>
#include <thread>

#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"

namespace vl {

class TThread {
 public:
  // clock: what WaitForTerminate() sleeps on; the system clock when null.
  explicit TThread(Clock* clock = nullptr);
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts Execute() on a new thread; later calls do nothing.
  void Resume();
  // Asks Execute() to end: sets the flag and wakes WaitForTerminate().
  void Terminate();
  bool Terminated() const { return stop_.stop_requested(); }
  // Waits until Execute() has returned (at once when never resumed).
  void WaitFor();
  void TerminateAndWait() {
    Terminate();
    WaitFor();
  }
  bool Started() const { return started_.load(); }
  bool Finished() const { return finished_.load(); }
  // The exception that ended Execute(), if any.
  std::exception_ptr FatalException() const;

  // When set, the object deletes itself after Execute() returns.
  std::atomic<bool> FreeOnTerminate{false};

 protected:
  virtual void Execute() = 0;
  // Called by Terminate(), on the terminating thread: wake whatever Execute() blocks in.
  virtual void TerminatedSet() {}

  // Sleeps up to timeout; returns true as soon as the thread is terminated.
  bool WaitForTerminate(std::chrono::milliseconds timeout);
  std::stop_token StopToken() const { return stop_.get_token(); }
  Clock& GetClock() const { return *clock_; }

 private:
  void Run();

  Clock* clock_;
  std::stop_source stop_;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  Mutex joinMutex_;  // one joiner at a time
  mutable Mutex mutex_;
  // Set under mutex_, joined under joinMutex_ alone (Run() takes mutex_ on its way out).
  std::thread thread_;
  std::exception_ptr fatal_ GUARDED_BY(mutex_);
};

}  // namespace vl
