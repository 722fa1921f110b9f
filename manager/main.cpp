// VLManager: takes in the finished recordings of TempData, stores them with their call
// information and rows, and announces them. Runs until SIGTERM or SIGINT, then ends in order.
#include <signal.h>

#include "common/Names.h"
#include "common/platform/FileModes.h"
#include "common/platform/RootPath.h"
#include "manager/ManagerApp.h"
#include "manager/ManagerLog.h"

int main() {
  vl::RestrictFileCreationMask();
  // Every thread inherits the blocked signals; only sigwait below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  vl::ManagerApp app(vl::ExecutableFolder(), vl::RootPath(vl::names::kServiceFolder));
  app.Start();
  int received = 0;
  sigwait(&signals, &received);
  app.Stop();
  return 0;
}
