// The FTDI converters of real recorders, through libftdi1.
#pragma once

#include "common/platform/UsbBus.h"

namespace vl {

class FtdiUsbBus : public UsbBus {
 public:
  // Serials (and product descriptions) of the attached FTDI converters, in the USB library's
  // order. A converter whose strings cannot be read (no permission) is left out.
  UsbStatus ListDevices(std::vector<UsbDeviceInfo>& devices) override;
  UsbStatus OpenBySerial(std::string_view serial, UsbDevice& device) override;
};

}  // namespace vl
