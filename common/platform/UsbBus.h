// The USB link to the recorders: the FTDI converters they sit behind, listed and opened by
// serial number, read and written as a byte stream. Status codes keep the driver's numbers so
// the capture threads test them as they always have (a lost device is IoError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class UsbStatus : int {
  Ok = 0,
  InvalidHandle = 1,
  DeviceNotFound = 2,
  DeviceNotOpened = 3,
  IoError = 4,
  InsufficientResources = 5,
  InvalidParameter = 6,
  InvalidBaudRate = 7,
  OtherError = 18,
};

const char* UsbStatusName(UsbStatus status);

enum class UsbWordLength : std::uint8_t { Bits7 = 7, Bits8 = 8 };
enum class UsbStopBits : std::uint8_t { One = 0, Two = 2 };
enum class UsbParity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };

struct UsbDeviceInfo {
  std::string serial;
  std::string description;  // may be empty
};

// One open device as a backend sees it. UsbDevice validates arguments before calling in.
class UsbPort {
 public:
  virtual ~UsbPort() = default;
  virtual UsbStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
  virtual UsbStatus SetDataCharacteristics(UsbWordLength bits, UsbStopBits stop, UsbParity parity) = 0;
  virtual UsbStatus SetBaudRate(std::uint32_t baud) = 0;
  virtual UsbStatus SetUsbParameters(std::uint32_t inTransferSize, std::uint32_t outTransferSize) = 0;
  virtual UsbStatus Read(void* buffer, std::size_t n, std::size_t& bytesRead) = 0;
  virtual UsbStatus Write(const void* data, std::size_t n, std::size_t& bytesWritten) = 0;
  virtual UsbStatus Close() = 0;
};

// A device handle. Empty (not opened) until UsbBus::OpenBySerial succeeds; every call on an
// empty handle answers InvalidHandle, so a thread whose device failed to open fails on its
// first read. Used by one thread at a time.
class UsbDevice {
 public:
  UsbDevice() = default;
  explicit UsbDevice(std::unique_ptr<UsbPort> port) : port_(std::move(port)) {}
  ~UsbDevice();
  UsbDevice(UsbDevice&&) noexcept = default;
  UsbDevice& operator=(UsbDevice&& other) noexcept;
  UsbDevice(const UsbDevice&) = delete;
  UsbDevice& operator=(const UsbDevice&) = delete;

  bool IsOpen() const { return port_ != nullptr; }

  // 0 ms waits without limit. The defaults of a fresh handle are 0 / 0.
  UsbStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
  UsbStatus SetDataCharacteristics(UsbWordLength bits, UsbStopBits stop, UsbParity parity);
  UsbStatus SetBaudRate(std::uint32_t baud);
  // USB transfer sizes in bytes, 64..65536 each.
  UsbStatus SetUsbParameters(std::uint32_t inTransferSize, std::uint32_t outTransferSize);

  // Returns once n bytes arrived or the read time-out passed: Ok with bytesRead <= n (0 after a
  // time-out with nothing). A device that is gone answers IoError (bytes it sent before it went
  // are delivered first).
  UsbStatus Read(void* buffer, std::size_t n, std::size_t& bytesRead);
  // Ok with bytesWritten < n when the write time-out passed; IoError when the device is gone.
  UsbStatus Write(const void* data, std::size_t n, std::size_t& bytesWritten);
  // Releases the device; the handle becomes empty. A failure is still reported, once.
  UsbStatus Close();

 private:
  std::unique_ptr<UsbPort> port_;
};

// ListDevices and OpenBySerial may be called from any thread.
class UsbBus {
 public:
  virtual ~UsbBus() = default;
  // The attached devices in a fixed order.
  virtual UsbStatus ListDevices(std::vector<UsbDeviceInfo>& devices) = 0;
  // Opens by exact serial number into device (closing what it held). DeviceNotFound when no
  // attached device has that serial.
  virtual UsbStatus OpenBySerial(std::string_view serial, UsbDevice& device) = 0;
};

// The emulator bus when $VOCALON_USB_EMULATOR names a folder, the FTDI driver otherwise.
std::unique_ptr<UsbBus> MakeUsbBus();

}  // namespace vl
