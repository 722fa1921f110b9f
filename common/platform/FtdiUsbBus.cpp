#include "common/platform/FtdiUsbBus.h"

#include <libftdi1/ftdi.h>
#include <libusb.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;

// The product ids of the FTDI converters, all under vendor 0x0403.
constexpr int kFtdiVendor = 0x0403;
constexpr int kFtdiProducts[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};

struct ContextDeleter {
  void operator()(ftdi_context* ftdi) const { ftdi_free(ftdi); }
};
using Context = std::unique_ptr<ftdi_context, ContextDeleter>;

class FtdiPort : public UsbPort {
 public:
  explicit FtdiPort(Context ftdi) : ftdi_(std::move(ftdi)) {}
  ~FtdiPort() override { Close(); }

  UsbStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override {
    if (!ftdi_) return UsbStatus::InvalidHandle;
    readTimeout_ = std::chrono::milliseconds(readMs);
    // Each bulk transfer returns within the latency timer while the converter is alive, so
    // the transfer time-out only bounds a hung bus; our own loop keeps the read time-out.
    ftdi_->usb_read_timeout = 5000;
    ftdi_->usb_write_timeout = writeMs > INT_MAX ? INT_MAX : static_cast<int>(writeMs);
    return UsbStatus::Ok;
  }

  UsbStatus SetDataCharacteristics(UsbWordLength bits, UsbStopBits stop, UsbParity parity) override {
    if (!ftdi_) return UsbStatus::InvalidHandle;
    int rc = ftdi_set_line_property(ftdi_.get(), bits == UsbWordLength::Bits7 ? BITS_7 : BITS_8,
                                    stop == UsbStopBits::Two ? STOP_BIT_2 : STOP_BIT_1,
                                    static_cast<ftdi_parity_type>(parity));
    return rc == 0 ? UsbStatus::Ok : UsbStatus::IoError;
  }

  UsbStatus SetBaudRate(std::uint32_t baud) override {
    if (!ftdi_) return UsbStatus::InvalidHandle;
    int rc = ftdi_set_baudrate(ftdi_.get(), static_cast<int>(baud));
    if (rc == -1) return UsbStatus::InvalidBaudRate;
    return rc == 0 ? UsbStatus::Ok : UsbStatus::IoError;
  }

  UsbStatus SetUsbParameters(std::uint32_t inTransferSize, std::uint32_t outTransferSize) override {
    if (!ftdi_) return UsbStatus::InvalidHandle;
    if (ftdi_read_data_set_chunksize(ftdi_.get(), inTransferSize) != 0 ||
        ftdi_write_data_set_chunksize(ftdi_.get(), outTransferSize) != 0)
      return UsbStatus::InsufficientResources;
    return UsbStatus::Ok;
  }

  UsbStatus Read(void* buffer, std::size_t n, std::size_t& bytesRead) override {
    if (!ftdi_) return UsbStatus::InvalidHandle;
    auto* out = static_cast<unsigned char*>(buffer);
    bool limited = readTimeout_.count() > 0;
    Clock::time_point deadline = Clock::now() + readTimeout_;
    while (bytesRead < n) {
      std::size_t want = std::min<std::size_t>(n - bytesRead, INT_MAX);
      int got = ftdi_read_data(ftdi_.get(), out + bytesRead, static_cast<int>(want));
      if (got > 0) {
        bytesRead += static_cast<std::size_t>(got);
        continue;
      }
      if (got < 0 && got != LIBUSB_ERROR_TIMEOUT)
        return bytesRead > 0 ? UsbStatus::Ok : UsbStatus::IoError;
      if (limited && Clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return UsbStatus::Ok;
  }

  UsbStatus Write(const void* data, std::size_t n, std::size_t& bytesWritten) override {
    if (!ftdi_) return UsbStatus::InvalidHandle;
    auto* in = static_cast<const unsigned char*>(data);
    while (bytesWritten < n) {
      std::size_t want = std::min<std::size_t>(n - bytesWritten, INT_MAX);
      int put = ftdi_write_data(ftdi_.get(), in + bytesWritten, static_cast<int>(want));
      if (put < 0) return put == LIBUSB_ERROR_TIMEOUT ? UsbStatus::Ok : UsbStatus::IoError;
      if (put == 0) break;
      bytesWritten += static_cast<std::size_t>(put);
    }
    return UsbStatus::Ok;
  }

  UsbStatus Close() override {
    if (!ftdi_) return UsbStatus::InvalidHandle;
    int rc = ftdi_usb_close(ftdi_.get());
    ftdi_.reset();
    return rc == 0 ? UsbStatus::Ok : UsbStatus::IoError;
  }

 private:
  Context ftdi_;
  std::chrono::milliseconds readTimeout_{0};
};

// Calls visit(device, serial, description) for every converter whose strings can be read; stops
// when visit returns true. IoError when the bus cannot be enumerated.
template <typename Visit>
UsbStatus ForEachConverter(ftdi_context* ftdi, Visit visit) {
  for (int product : kFtdiProducts) {
    ftdi_device_list* list = nullptr;
    if (ftdi_usb_find_all(ftdi, &list, kFtdiVendor, product) < 0) {
      ftdi_list_free(&list);
      return UsbStatus::IoError;
    }
    bool done = false;
    for (ftdi_device_list* node = list; node && !done; node = node->next) {
      char description[128] = {};
      char serial[128] = {};
      if (ftdi_usb_get_strings(ftdi, node->dev, nullptr, 0, description, sizeof description, serial,
                               sizeof serial) < 0)
        continue;
      done = visit(node->dev, std::string(serial), std::string(description));
    }
    ftdi_list_free(&list);
    if (done) break;
  }
  return UsbStatus::Ok;
}

}  // namespace

UsbStatus FtdiUsbBus::ListDevices(std::vector<UsbDeviceInfo>& devices) {
  devices.clear();
  Context ftdi(ftdi_new());
  if (!ftdi) return UsbStatus::InsufficientResources;
  return ForEachConverter(ftdi.get(), [&](libusb_device*, std::string serial, std::string description) {
    devices.push_back({std::move(serial), std::move(description)});
    return false;
  });
}

UsbStatus FtdiUsbBus::OpenBySerial(std::string_view serial, UsbDevice& device) {
  device.Close();
  Context ftdi(ftdi_new());
  if (!ftdi) return UsbStatus::InsufficientResources;
  UsbStatus result = UsbStatus::DeviceNotFound;
  UsbStatus listed = ForEachConverter(ftdi.get(), [&](libusb_device* dev, const std::string& found,
                                                       const std::string&) {
    if (found != serial) return false;
    result = ftdi_usb_open_dev(ftdi.get(), dev) == 0 ? UsbStatus::Ok : UsbStatus::DeviceNotOpened;
    return true;
  });
  if (listed != UsbStatus::Ok) return listed;
  if (result == UsbStatus::Ok) device = UsbDevice(std::make_unique<FtdiPort>(std::move(ftdi)));
  return result;
}

}  // namespace vl
