#include "manager/ManagerOptions.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace vl {

namespace {

void ReadInterval(const char* variable, std::chrono::milliseconds& value) {
  if (const char* text = std::getenv(variable)) {
    std::string_view view(text);
    std::uint32_t ms = 0;
    auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), ms);
    if (ec == std::errc() && end == view.data() + view.size() && ms > 0) value = std::chrono::milliseconds(ms);
  }
}

}  // namespace

ManagerOptions ManagerOptions::FromEnvironment() {
  ManagerOptions o;
  ReadInterval(kIntakeRetryEnv, o.intakeRetry);
  ReadInterval(kTariffPollEnv, o.tariffPoll);
  return o;
}

}  // namespace vl
