#include <csignal>

#include "common/platform/FileModes.h"
#include "cti/MonitorApp.h"

int main() {
  vl::RestrictFileCreationMask();
  // Ended from outside at any moment: the signals are taken by the main thread alone.
  sigset_t until;
  sigemptyset(&until);
  sigaddset(&until, SIGTERM);
  sigaddset(&until, SIGINT);
  sigaddset(&until, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &until, nullptr);
  return vl::cti::RunMonitor(vl::cti::FoldersOfExecutable(), until);
}
