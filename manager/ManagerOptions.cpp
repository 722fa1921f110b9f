#include "manager/ManagerOptions.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace vl {

ManagerOptions ManagerOptions::FromEnvironment() {
  ManagerOptions o;
  if (const char* text = std::getenv(kIntakeRetryEnv)) {
    std::string_view view(text);
    std::uint32_t ms = 0;
    auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), ms);
    if (ec == std::errc() && end == view.data() + view.size() && ms > 0) o.intakeRetry = std::chrono::milliseconds(ms);
  }
  return o;
}

}  // namespace vl
