// Names of the device command files that VLHttp drops into the VLService folder: a
// 7-character command and the 15-character device serial, 22 characters in all. Only
// the command's last character counts: 'c' write settings, 'r' read them, 'a' search.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl {

inline constexpr std::size_t kDeviceCommandNameSize = 22;

enum class DeviceCommand : char { Write = 'c', Read = 'r', Search = 'a' };

// "stoprec", "stoprer" or "stoprea" followed by the serial; nullopt unless the serial
// has 15 characters, each a letter, digit or '_'.
std::optional<std::string> DeviceCommandFileName(DeviceCommand command,
                                                 std::string_view serial);

struct DeviceCommandName {
  char Command;  // the 7th character, whatever it is: the handler decides
  std::string Serial;
};

// A name of exactly 22 characters, split; nullopt for any other length (such files are
// neither handled nor deleted).
std::optional<DeviceCommandName> ParseDeviceCommandFileName(std::string_view name);

}  // namespace vl
