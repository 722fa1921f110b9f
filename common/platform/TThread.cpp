#include "common/platform/TThread.h"

#include <cstdio>

namespace vl {

TThread::TThread(Clock* clock) : clock_(clock ? clock : &SystemClock::Instance()) {}

TThread::~TThread() {
  {
    MutexLock lock(mutex_);
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
      // Execute() deleted its own object; nobody is left to join.
      thread_.detach();
      return;
    }
  }
  Terminate();
  WaitFor();
}

void TThread::Resume() {
  MutexLock lock(mutex_);
  if (started_.exchange(true)) return;
  thread_ = std::thread(&TThread::Run, this);
}

void TThread::Terminate() {
  stop_.request_stop();
  TerminatedSet();
}

void TThread::WaitFor() {
  MutexLock join(joinMutex_);
  {
    MutexLock lock(mutex_);
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  }
  // Not under mutex_: Run() takes it on its way out.
  thread_.join();
}

std::exception_ptr TThread::FatalException() const {
  MutexLock lock(mutex_);
  return fatal_;
}

bool TThread::WaitForTerminate(std::chrono::milliseconds timeout) {
  if (Terminated()) return true;
  clock_->SleepFor(timeout, stop_.get_token());
  return Terminated();
}

void TThread::Run() {
  std::exception_ptr fatal;
  try {
    Execute();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread ended by exception: %s\n", e.what());
    fatal = std::current_exception();
  } catch (...) {
    std::fprintf(stderr, "thread ended by an unknown exception\n");
    fatal = std::current_exception();
  }
  {
    // Taking the lock also waits until Resume() has finished storing thread_.
    MutexLock lock(mutex_);
    fatal_ = fatal;
    finished_ = true;
    if (!FreeOnTerminate) return;
    thread_.detach();
  }
  delete this;
}

}  // namespace vl
