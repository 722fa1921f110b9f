// The signals that end a program (SIGTERM, SIGINT, and SIGHUP where asked) arrive only through
// WaitForStopSignal. Block them in main before any thread starts: every thread inherits the mask,
// so no thread is ever interrupted by one and the program ends in its own order.
#pragma once

#include <system_error>

namespace vl {

struct StopSignalOptions {
  bool hangUp = false;             // SIGHUP ends the program too
  bool ignoreBrokenPipe = false;   // a write to a vanished peer fails instead of ending us
};

std::error_code BlockStopSignals(const StopSignalOptions& options = {});

// Waits for one of the stop signals that BlockStopSignals blocked; returns its number.
int WaitForStopSignal();

// For a program with an event loop that starts programs of its own: the stop signals are caught
// rather than blocked (a blocked mask would pass to every program it starts, which then could not
// be stopped), and each one is handed to WaitForCaughtStopSignal, on a thread of its own.
std::error_code CatchStopSignals();
// Waits for a signal that CatchStopSignals caught; returns its number, or -1 on failure.
int WaitForCaughtStopSignal();

// For a program that waits for a child of its own: while one of these lives, SIGINT, SIGTERM and
// SIGHUP do not end the program but are kept for Take(), to be passed on. The handling before
// comes back when it goes. One at a time.
class CaughtStopSignals {
 public:
  CaughtStopSignals();
  ~CaughtStopSignals();
  CaughtStopSignals(const CaughtStopSignals&) = delete;
  CaughtStopSignals& operator=(const CaughtStopSignals&) = delete;

  // The last stop signal that arrived since the call before, or 0.
  int Take();
};

}  // namespace vl
