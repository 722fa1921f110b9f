#include "server/ServerOptions.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace vl::server {
namespace {

std::optional<std::uint64_t> PositiveEnv(const char* name, std::uint64_t max) {
  const char* text = std::getenv(name);
  if (!text) return std::nullopt;
  std::string_view view(text);
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (ec != std::errc() || end != view.data() + view.size() || value == 0 || value > max)
    return std::nullopt;
  return value;
}

void Millis(const char* name, std::chrono::milliseconds& out) {
  if (auto v = PositiveEnv(name, 24ull * 3600 * 1000)) out = std::chrono::milliseconds(*v);
}

}  // namespace

ServerOptions ServerOptions::FromEnvironment() {
  ServerOptions o;
  if (auto v = PositiveEnv(kServerPortEnv, 65535)) o.requestPort = static_cast<std::uint16_t>(*v);
  if (auto v = PositiveEnv(kPushPortEnv, 65535)) o.pushPort = static_cast<std::uint16_t>(*v);
  if (const char* a = std::getenv(kServerAddressEnv)) o.bindAddress = a;
  Millis(kFirstFieldTimeoutEnv, o.firstFieldTimeout);
  Millis(kReadTimeoutEnv, o.readTimeout);
  Millis(kWriteTimeoutEnv, o.writeTimeout);
  Millis(kPushConnectTimeoutEnv, o.pushConnectTimeout);
  Millis(kPushSendTimeoutEnv, o.pushSendTimeout);
  Millis(kPushAckTimeoutEnv, o.pushAckTimeout);
  Millis(kMskPollEnv, o.mskPollInterval);
  Millis(kConfigWaitEnv, o.configWait);
  if (auto v = PositiveEnv(kMaxConnectionsEnv, 100000)) o.maxConnections = static_cast<std::size_t>(*v);
  if (auto v = PositiveEnv(kMaxOpenConnectionsEnv, 1000000)) o.maxOpenConnections = static_cast<std::size_t>(*v);
  return o;
}

}  // namespace vl::server
