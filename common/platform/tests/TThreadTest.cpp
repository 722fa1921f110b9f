#include "common/platform/TThread.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace vl {
namespace {

using namespace std::chrono_literals;

// Counts its passes, sleeping an hour of the given clock between them.
class Ticker : public TThread {
 public:
  explicit Ticker(Clock* clock = nullptr) : TThread(clock) {}
  ~Ticker() override { TerminateAndWait(); }
  std::atomic<int> passes{0};

 protected:
  void Execute() override {
    while (!Terminated()) {
      ++passes;
      if (WaitForTerminate(1h)) break;
    }
  }
};

TEST(TThread, CreatedSuspendedRunsAfterResumeAndEndsOnTerminate) {
  ManualClock clock;
  Ticker t(&clock);
  EXPECT_FALSE(t.Started());
  clock.Advance(2h);
  EXPECT_EQ(t.passes, 0);

  t.Resume();
  t.Resume();  // a second Resume starts nothing
  clock.WaitForSleepers(1);
  EXPECT_EQ(t.passes, 1);
  clock.Advance(1h);
  while (t.passes < 2) std::this_thread::yield();

  clock.WaitForSleepers(1);
  t.Terminate();
  EXPECT_TRUE(t.Terminated());
  t.WaitFor();
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(t.passes, 2);
}

TEST(TThread, DestroyingARunningThreadTerminatesAndJoinsIt) {
  auto t = std::make_unique<Ticker>();
  t->Resume();
  while (t->passes == 0) std::this_thread::yield();
  t.reset();  // would hang for an hour of system time if the sleep were not interrupted
}

TEST(TThread, NeverResumedThreadIsDestroyedAndWaitedForAtOnce) {
  Ticker t;
  t.WaitFor();
  EXPECT_FALSE(t.Finished());
}

class SelfFreeing : public TThread {
 public:
  SelfFreeing(std::promise<void>& gone, std::thread::id& ranOn) : gone_(gone), ranOn_(ranOn) {
    FreeOnTerminate = true;
  }
  ~SelfFreeing() override {
    ranOn_ = std::this_thread::get_id();
    gone_.set_value();
  }

 protected:
  void Execute() override { payload_.assign(1000, 'x'); }

 private:
  std::promise<void>& gone_;
  std::thread::id& ranOn_;
  std::string payload_;  // ASan reports a leak if the object is never deleted
};

TEST(TThread, FreeOnTerminateDeletesItselfOnItsOwnThread) {
  for (int i = 0; i < 50; ++i) {  // repeated: the hand-over between Resume and the thread is racy
    std::promise<void> gone;
    std::thread::id ranOn;
    (new SelfFreeing(gone, ranOn))->Resume();
    ASSERT_EQ(gone.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_NE(ranOn, std::this_thread::get_id());
  }
}

class Thrower : public TThread {
 protected:
  void Execute() override { throw std::runtime_error("boom"); }
};

TEST(TThread, ExceptionFromExecuteIsKeptNotFatal) {
  Thrower t;
  t.Resume();
  t.WaitFor();
  EXPECT_TRUE(t.Finished());
  ASSERT_TRUE(t.FatalException());
  EXPECT_THROW(std::rethrow_exception(t.FatalException()), std::runtime_error);
}

// TerminatedSet lets Terminate wake what Execute blocks in.
class Waiter : public TThread {
 public:
  ~Waiter() override { TerminateAndWait(); }
  std::promise<void> woken;

 protected:
  void Execute() override {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return wake_; });
    woken.set_value();
  }
  void TerminatedSet() override {
    std::lock_guard lock(mutex_);
    wake_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool wake_ = false;
};

TEST(TThread, TerminatedSetWakesABlockedExecute) {
  Waiter w;
  auto woken = w.woken.get_future();
  w.Resume();
  w.Terminate();
  EXPECT_EQ(woken.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace vl
