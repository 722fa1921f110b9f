// The bytes of the console's requests to the server: a 2-byte command field and fixed-width
// fields. Texts are given in UTF-8 and travel as CP1251, counted in those bytes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vl::console {

// Read time-outs of the requests; every request not named has kDefaultTimeout.
inline constexpr std::chrono::milliseconds kLoginTimeout{10000};
inline constexpr std::chrono::milliseconds kReadConfigTimeout{13000};
inline constexpr std::chrono::milliseconds kLineMessageTimeout{13000};
inline constexpr std::chrono::milliseconds kWriteConfigTimeout{16000};
inline constexpr std::chrono::milliseconds kSearchTimeout{16000};
inline constexpr std::chrono::milliseconds kRestartTimeout{16000};
inline constexpr std::chrono::milliseconds kReadValuesTimeout{30000};
inline constexpr std::chrono::milliseconds kDefaultTimeout{4000};

// A UTF-8 text as one field of width CP1251 bytes.
std::string WireField(std::string_view utf8, std::size_t width);
// A received CP1251 text in UTF-8.
std::string FromWire(std::string_view cp1251);

std::string LoginRequest(std::string_view user, std::string_view password);  // "a"
std::string LogoutRequest();                                                 // "j"
std::string SearchDevicesRequest();                                          // "3"
std::string RestartRequest();                                                // "5"
std::string ListenStartRequest(std::string_view lineKey);                    // "l"
std::string ListenStopRequest();                                             // "s"

// One family group of LineNamesRequest: the devices in grid order and, device after
// device, their line names (40 per QMS or Q7Y, 8 per QC, 30 per QB, 4 per QT).
struct LineNameGroup {
  std::vector<std::string> serials;
  std::vector<std::string> names;
};
struct LineNameGroups {
  LineNameGroup qms, qc, qb, qt;
};
std::string LineNamesRequest(const LineNameGroups& groups);  // "o"

}  // namespace vl::console
