#include "service/CaptureThread.h"

namespace vl {

UsbDevice OpenSerialDevice(UsbBus& bus, const std::string& serial) {
  UsbDevice device;
  bus.OpenBySerial(serial, device);
  device.SetTimeouts(1000, 0);
  device.SetDataCharacteristics(UsbWordLength::Bits8, UsbStopBits::One, UsbParity::None);
  device.SetBaudRate(460800);
  return device;
}

}  // namespace vl
