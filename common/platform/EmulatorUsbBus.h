// The USB bus of tests and demonstrations: a folder in which each attached device is a Unix
// stream socket named by its serial, listened on by whoever plays the device. Opening connects;
// the connection carries the device's raw bytes both ways. Settings only shape this side's
// reads and writes. A device is gone when its player closes the connection and removes the
// socket; one whose player died without removing it is not listed and does not open.
#pragma once

#include <filesystem>

#include "common/platform/UsbBus.h"

namespace vl {

class EmulatorUsbBus : public UsbBus {
 public:
  explicit EmulatorUsbBus(std::filesystem::path folder);

  // Serials of the sockets that have a listener, sorted; an absent folder is an empty bus.
  UsbStatus ListDevices(std::vector<UsbDeviceInfo>& devices) override;
  UsbStatus OpenBySerial(std::string_view serial, UsbDevice& device) override;

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

// Whether name can stand as a device's socket in a bus folder: a plain file name, not hidden,
// short enough for a socket address below folder.
bool IsEmulatorSocketName(const std::filesystem::path& folder, std::string_view name);

}  // namespace vl
