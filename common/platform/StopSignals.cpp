#include "common/platform/StopSignals.h"

#include <signal.h>

#include <csignal>
#include <iterator>

namespace vl {
namespace {

sigset_t& StopSet() {
  static sigset_t set;
  return set;
}

volatile std::sig_atomic_t caught = 0;
void Remember(int signal) { caught = signal; }

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(kCaught)];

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

CaughtStopSignals::CaughtStopSignals() {
  caught = 0;
  struct sigaction remember {};
  remember.sa_handler = Remember;
  sigemptyset(&remember.sa_mask);
  for (std::size_t i = 0; i < std::size(kCaught); ++i) sigaction(kCaught[i], &remember, &previous[i]);
}

CaughtStopSignals::~CaughtStopSignals() {
  for (std::size_t i = 0; i < std::size(kCaught); ++i) sigaction(kCaught[i], &previous[i], nullptr);
}

int CaughtStopSignals::Take() {
  const int signal = caught;
  if (signal) caught = 0;
  return signal;
}

}  // namespace vl
