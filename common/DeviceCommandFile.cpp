#include "common/DeviceCommandFile.h"

#include "common/Names.h"

namespace vl {

std::optional<std::string> DeviceCommandFileName(DeviceCommand command,
                                                 std::string_view serial) {
  // The serial comes from a console request and becomes part of a path: no '/', "..", NUL.
  if (serial.size() != 15) return std::nullopt;
  for (char c : serial)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'))
      return std::nullopt;
  std::string_view prefix = command == DeviceCommand::Write  ? names::kWriteCommand
                            : command == DeviceCommand::Read ? names::kReadCommand
                                                             : names::kSearchCommand;
  return std::string(prefix) + std::string(serial);
}

std::optional<DeviceCommandName> ParseDeviceCommandFileName(std::string_view name) {
  if (name.size() != kDeviceCommandNameSize) return std::nullopt;
  return DeviceCommandName{name[6], std::string(name.substr(7))};
}

}  // namespace vl
