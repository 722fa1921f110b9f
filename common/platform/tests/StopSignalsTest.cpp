#include "common/platform/StopSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>


namespace vl {
namespace {

// Caught, not blocked: a stop signal reaches the waiter, and a program started afterwards
// still ends on SIGTERM (a blocked mask would have passed to it).
TEST(StopSignals, CaughtSignalsReachTheWaiterAndLeaveStartedProgramsStoppable) {
  // In a child of our own, so the handlers stay out of the test program.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (CatchStopSignals()) _exit(10);
    // Started as any library starts a program: fork and exec, the signal mask passed on.
    const pid_t sleeper = fork();
    if (sleeper < 0) _exit(11);
    if (sleeper == 0) {
      execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Signalled once it runs sleep: before its exec it still has our handler.
    const std::string comm = "/proc/" + std::to_string(sleeper) + "/comm";
    for (int i = 0; i < 3000; ++i) {
      std::ifstream in(comm);
      std::string name;
      if (std::getline(in, name) && name == "sleep") break;
      usleep(10000);
    }
    kill(sleeper, SIGTERM);
    int sleeperStatus = 0;
    pid_t ended = 0;
    for (int i = 0; i < 3000 && ended == 0; ++i) {
      ended = waitpid(sleeper, &sleeperStatus, WNOHANG);
      if (ended == 0) usleep(10000);
    }
    if (ended != sleeper) {
      kill(sleeper, SIGKILL);
      _exit(12);
    }
    if (!WIFSIGNALED(sleeperStatus) || WTERMSIG(sleeperStatus) != SIGTERM) _exit(15);
    kill(getpid(), SIGHUP);
    if (WaitForCaughtStopSignal() != SIGHUP) _exit(13);
    kill(getpid(), SIGTERM);
    _exit(WaitForCaughtStopSignal() == SIGTERM ? 0 : 14);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vl
