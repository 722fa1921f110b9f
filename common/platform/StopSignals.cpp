#include "common/platform/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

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

int stopPipe[2] = {-1, -1};
void Forward(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = write(stopPipe[1], &number, 1);
  errno = saved;
}

}  // namespace

std::error_code CatchStopSignals() {
  if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC) != 0) return {errno, std::generic_category()};
  struct sigaction forward {};
  forward.sa_handler = Forward;
  forward.sa_flags = SA_RESTART;
  sigemptyset(&forward.sa_mask);
  for (int signal : kCaught)
    if (sigaction(signal, &forward, nullptr) != 0) return {errno, std::generic_category()};
  return {};
}

int WaitForCaughtStopSignal() {
  unsigned char number = 0;
  for (;;) {
    const ssize_t n = read(stopPipe[0], &number, 1);
    if (n == 1) return number;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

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
