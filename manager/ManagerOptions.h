// Intervals of VLManager that tests shorten through the environment:
//
//   VOCALON_INTAKE_RETRY_MS  pause between looks through TempData for recordings and intakes
//                            that are still waiting after a failure (a full disk, a busy
//                            database, a missing storage folder) (30000)
//   VOCALON_TARIFF_POLL_MS   the call-accounting folder is looked through at this interval
//                            instead of watched (0: polled only when it is a network share,
//                            at 1000 ms; watched otherwise)
//
// Values that do not parse as positive numbers keep the default.
#pragma once

#include <chrono>

namespace vl {

inline constexpr const char* kIntakeRetryEnv = "VOCALON_INTAKE_RETRY_MS";
inline constexpr const char* kTariffPollEnv = "VOCALON_TARIFF_POLL_MS";

struct ManagerOptions {
  std::chrono::milliseconds intakeRetry{30000};
  std::chrono::milliseconds tariffPoll{0};

  static ManagerOptions FromEnvironment();
};

}  // namespace vl
