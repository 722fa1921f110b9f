#include "common/platform/StopSignals.h"

#include <signal.h>

namespace vl {
namespace {

sigset_t& StopSet() {
  static sigset_t set;
  return set;
}

}  // namespace

std::error_code BlockStopSignals(const StopSignalOptions& options) {
  sigset_t& set = StopSet();
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  if (options.hangUp) sigaddset(&set, SIGHUP);
  if (options.ignoreBrokenPipe) signal(SIGPIPE, SIG_IGN);
  if (int e = pthread_sigmask(SIG_BLOCK, &set, nullptr)) return {e, std::generic_category()};
  return {};
}

int WaitForStopSignal() {
  int received = 0;
  return sigwait(&StopSet(), &received) == 0 ? received : -1;
}

}  // namespace vl
