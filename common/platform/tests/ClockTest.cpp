#include "common/platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vl {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, SleeperWakesOnlyWhenTimeReachesItsDeadline) {
  ManualClock clock;
  const auto wall0 = clock.WallNow();
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    EXPECT_TRUE(clock.SleepFor(10s));
    woke = true;
  });
  clock.WaitForSleepers(1);
  clock.Advance(9s);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(woke);
  clock.Advance(1s);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.Now(), 10s);
  EXPECT_EQ(clock.WallNow() - wall0, 10s);
}

// A deadline, not a length: a sleeper that begins late, after time has already reached its
// deadline, does not sleep again; one that begins early wakes exactly at the deadline.
TEST(Clocks, SleepUntilWakesAtItsDeadlineHoweverLateItBegins) {
  ManualClock manual;
  manual.Advance(20s);
  for (Clock* clock : {static_cast<Clock*>(&manual), static_cast<Clock*>(&SystemClock::Instance())})
    EXPECT_TRUE(clock->SleepUntil(clock->Now() - 5s, std::stop_source().get_token()));
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    EXPECT_TRUE(manual.SleepUntil(25s));
    woke = true;
  });
  manual.WaitForSleepers(1);
  manual.Advance(4999ms);
  EXPECT_FALSE(woke);
  manual.Advance(1ms);
  sleeper.join();
  EXPECT_EQ(manual.Now(), 25s);
}

TEST(Clocks, StopRequestCutsASleepShort) {
  ManualClock manual;
  manual.Advance(1s);
  // The longest sleep too: "until stopped" must not overflow into no sleep at all.
  using std::chrono::milliseconds;
  for (milliseconds length : {milliseconds(1h), milliseconds::max()})
    for (Clock* clock : {static_cast<Clock*>(&manual), static_cast<Clock*>(&SystemClock::Instance())}) {
      std::stop_source stop;
      std::atomic<bool> woke{false};
      std::thread sleeper([&] {
        EXPECT_FALSE(clock->SleepFor(length, stop.get_token()));
        woke = true;
      });
      if (clock == &manual) manual.WaitForSleepers(1);
      std::this_thread::sleep_for(10ms);
      EXPECT_FALSE(woke) << length.count();
      stop.request_stop();
      sleeper.join();  // a missed wake-up hangs here for an hour, and the test times out
      // A stop requested before the sleep starts ends it at once too.
      EXPECT_FALSE(clock->SleepFor(length, stop.get_token()));
    }
}

TEST(SystemClock, NowIsSteadyAndSleepsAtLeastTheTime) {
  Clock& clock = SystemClock::Instance();
  auto t0 = clock.Now();
  EXPECT_TRUE(clock.SleepFor(20ms, std::stop_source().get_token()));
  EXPECT_GE(clock.Now() - t0, 20ms);
}

}  // namespace
}  // namespace vl
