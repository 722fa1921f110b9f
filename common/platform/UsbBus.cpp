#include "common/platform/UsbBus.h"

#include <stdlib.h>

#include "common/Names.h"
#include "common/platform/EmulatorUsbBus.h"
#include "common/platform/FtdiUsbBus.h"

namespace vl {

const char* UsbStatusName(UsbStatus status) {
  switch (status) {
    case UsbStatus::Ok: return "OK";
    case UsbStatus::InvalidHandle: return "INVALID_HANDLE";
    case UsbStatus::DeviceNotFound: return "DEVICE_NOT_FOUND";
    case UsbStatus::DeviceNotOpened: return "DEVICE_NOT_OPENED";
    case UsbStatus::IoError: return "IO_ERROR";
    case UsbStatus::InsufficientResources: return "INSUFFICIENT_RESOURCES";
    case UsbStatus::InvalidParameter: return "INVALID_PARAMETER";
    case UsbStatus::InvalidBaudRate: return "INVALID_BAUD_RATE";
    case UsbStatus::OtherError: return "OTHER_ERROR";
  }
  return "UNKNOWN";
}

UsbDevice::~UsbDevice() { Close(); }

UsbDevice& UsbDevice::operator=(UsbDevice&& other) noexcept {
  if (this != &other) {
    Close();
    port_ = std::move(other.port_);
  }
  return *this;
}

UsbStatus UsbDevice::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
  if (!port_) return UsbStatus::InvalidHandle;
  return port_->SetTimeouts(readMs, writeMs);
}

UsbStatus UsbDevice::SetDataCharacteristics(UsbWordLength bits, UsbStopBits stop, UsbParity parity) {
  if (!port_) return UsbStatus::InvalidHandle;
  bool bitsOk = bits == UsbWordLength::Bits7 || bits == UsbWordLength::Bits8;
  bool stopOk = stop == UsbStopBits::One || stop == UsbStopBits::Two;
  bool parityOk = static_cast<std::uint8_t>(parity) <= static_cast<std::uint8_t>(UsbParity::Space);
  if (!bitsOk || !stopOk || !parityOk) return UsbStatus::InvalidParameter;
  return port_->SetDataCharacteristics(bits, stop, parity);
}

UsbStatus UsbDevice::SetBaudRate(std::uint32_t baud) {
  if (!port_) return UsbStatus::InvalidHandle;
  // The converters divide a 3 MHz clock (12 MHz on the high-speed ones).
  if (baud < 183 || baud > 12000000) return UsbStatus::InvalidBaudRate;
  return port_->SetBaudRate(baud);
}

UsbStatus UsbDevice::SetUsbParameters(std::uint32_t inTransferSize, std::uint32_t outTransferSize) {
  if (!port_) return UsbStatus::InvalidHandle;
  auto valid = [](std::uint32_t size) { return size >= 64 && size <= 65536; };
  if (!valid(inTransferSize) || !valid(outTransferSize)) return UsbStatus::InvalidParameter;
  return port_->SetUsbParameters(inTransferSize, outTransferSize);
}

UsbStatus UsbDevice::Read(void* buffer, std::size_t n, std::size_t& bytesRead) {
  bytesRead = 0;
  if (!port_) return UsbStatus::InvalidHandle;
  if (n > 0 && buffer == nullptr) return UsbStatus::InvalidParameter;
  return port_->Read(buffer, n, bytesRead);
}

UsbStatus UsbDevice::Write(const void* data, std::size_t n, std::size_t& bytesWritten) {
  bytesWritten = 0;
  if (!port_) return UsbStatus::InvalidHandle;
  if (n > 0 && data == nullptr) return UsbStatus::InvalidParameter;
  return port_->Write(data, n, bytesWritten);
}

UsbStatus UsbDevice::Close() {
  if (!port_) return UsbStatus::InvalidHandle;
  UsbStatus status = port_->Close();
  port_.reset();
  return status;
}

std::unique_ptr<UsbBus> MakeUsbBus() {
  std::string env(names::kUsbEmulatorEnv);
  if (const char* folder = getenv(env.c_str()); folder && *folder)
    return std::make_unique<EmulatorUsbBus>(folder);
  return std::make_unique<FtdiUsbBus>();
}

}  // namespace vl
