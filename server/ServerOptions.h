// Ports, bind address, time-outs and limits of VLHttp. The defaults are those of the
// system; each can be changed through the environment, which is how tests run several
// servers side by side and keep their waits short:
//
//   VOCALON_SERVER_PORT              request port the consoles connect to (5517)
//   VOCALON_PUSH_PORT                port of the consoles' push listeners (5518)
//   VOCALON_SERVER_ADDRESS           address the request port binds ("" = every address)
//   VOCALON_FIRST_FIELD_TIMEOUT_MS   a request's command field arrives within this of the
//                                    connection (5000)
//   VOCALON_READ_TIMEOUT_MS          the whole request arrives within this of the connection
//                                    (10000: a console sends each request at once and waits
//                                    at most 10 s for a login reply)
//   VOCALON_WRITE_TIMEOUT_MS         longest wait for a console to take reply bytes (30000)
//   VOCALON_PUSH_CONNECT_TIMEOUT_MS  longest connect to a console's push port (3000)
//   VOCALON_PUSH_SEND_TIMEOUT_MS     longest wait for a console to take push bytes (4000)
//   VOCALON_PUSH_ACK_TIMEOUT_MS      longest wait for a push acknowledgement (4000)
//   VOCALON_MAX_CONNECTIONS          requests served at once (256); one whose handler waits
//                                    for its console counts only while it works
//   VOCALON_MAX_OPEN_CONNECTIONS     request connections open at once, arriving, waiting for
//                                    a worker or served (4096, and at most half the
//                                    descriptors the process may open); past it the oldest
//                                    connection whose request is still arriving is closed
//   VOCALON_MSK_POLL_MS              pause between looks for a detection's MSK file (2000)
//   VOCALON_CONFIG_WAIT_MS           longest wait for the service's answer to a device
//                                    configuration read or write (11000)
//
// Values that do not parse as positive numbers keep the default.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/platform/Clock.h"

namespace vl::server {

inline constexpr const char* kServerPortEnv = "VOCALON_SERVER_PORT";
inline constexpr const char* kPushPortEnv = "VOCALON_PUSH_PORT";
inline constexpr const char* kServerAddressEnv = "VOCALON_SERVER_ADDRESS";
inline constexpr const char* kFirstFieldTimeoutEnv = "VOCALON_FIRST_FIELD_TIMEOUT_MS";
inline constexpr const char* kReadTimeoutEnv = "VOCALON_READ_TIMEOUT_MS";
inline constexpr const char* kWriteTimeoutEnv = "VOCALON_WRITE_TIMEOUT_MS";
inline constexpr const char* kPushConnectTimeoutEnv = "VOCALON_PUSH_CONNECT_TIMEOUT_MS";
inline constexpr const char* kPushSendTimeoutEnv = "VOCALON_PUSH_SEND_TIMEOUT_MS";
inline constexpr const char* kPushAckTimeoutEnv = "VOCALON_PUSH_ACK_TIMEOUT_MS";
inline constexpr const char* kMaxConnectionsEnv = "VOCALON_MAX_CONNECTIONS";
inline constexpr const char* kMaxOpenConnectionsEnv = "VOCALON_MAX_OPEN_CONNECTIONS";
inline constexpr const char* kMskPollEnv = "VOCALON_MSK_POLL_MS";
inline constexpr const char* kConfigWaitEnv = "VOCALON_CONFIG_WAIT_MS";

struct ServerOptions {
  std::uint16_t requestPort = 5517;
  std::uint16_t pushPort = 5518;
  std::string bindAddress;
  std::chrono::milliseconds firstFieldTimeout{5000};
  std::chrono::milliseconds readTimeout{10000};
  std::chrono::milliseconds writeTimeout{30000};
  std::chrono::milliseconds pushConnectTimeout{3000};
  std::chrono::milliseconds pushSendTimeout{4000};
  std::chrono::milliseconds pushAckTimeout{4000};
  // How long a user of the online-console list waits for its guard.
  std::chrono::milliseconds onlineListWait{5000};
  std::size_t maxConnections = 256;
  std::size_t maxOpenConnections = 4096;
  // Request p looks for the MSK file up to ten times, this far apart.
  std::chrono::milliseconds mskPollInterval{2000};
  // Requests x and y look for the service's answer this long: past the slowest exchange (a QMS
  // read, a pause and a read: 6.5 s) and any device ahead of it under the device lock, but
  // within the console's read time-outs (13 s for x, 16 s for y).
  std::chrono::milliseconds configWait{11000};
  // What the server's pauses sleep on (tests may set a ManualClock).
  Clock* clock = &SystemClock::Instance();

  static ServerOptions FromEnvironment();
};

}  // namespace vl::server
