// Started by the process and service tests. The mode is the first argument, or
// $VL_TEST_CHILD_MODE when there is none (a service gets no arguments):
//   (none)       runs until SIGTERM, then leaves a file "stopped" beside itself
//   ignore-term  ignores SIGTERM and runs until killed
// Either way SIGTERM is caught or ignored before anything else, which tests read from
// /proc/<pid>/status to know the child is ready.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {
volatile sig_atomic_t terminated = 0;
void OnTerm(int) { terminated = 1; }
}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : getenv("VL_TEST_CHILD_MODE");
  if (mode && std::strcmp(mode, "ignore-term") == 0) {
    signal(SIGTERM, SIG_IGN);
    for (;;) pause();
  }
  sigset_t term, waitMask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &waitMask);
  sigdelset(&waitMask, SIGTERM);
  struct sigaction on {};
  on.sa_handler = OnTerm;
  sigaction(SIGTERM, &on, nullptr);
  while (!terminated) sigsuspend(&waitMask);
  auto self = std::filesystem::read_symlink("/proc/self/exe");
  std::ofstream(self.parent_path() / "stopped") << "stopped\n";
  return 0;
}
