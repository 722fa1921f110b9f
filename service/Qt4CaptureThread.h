// GetQT4Thread: one per QT4 recorder on USB. Reads the device 165 bytes at a time, cuts the
// stream into frames at 0A FF 0A FF 0A and hands every frame of exactly 160 bytes to its QT4
// object (the first frame after start is a piece and is dropped, as is any frame of another
// length). Before a read it runs the configuration cycle whenever a request is pending: a read
// of the configuration first of all, so the device's file, transfer mode and calibration are
// current.
//
// Device lost (a failed read): the recordings this thread opened are finished with everything
// pending, the device's QT record is marked offline ('-'), and a device in Ethernet mode joins
// the network watch. Only its own files: the network object of the same serial may be recording.
// Asked to end (service stop): the same without the offline mark.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/DelimitedFrames.h"
#include "service/ConfigurableCapture.h"
#include "service/DigitalCaptureThreads.h"

namespace vl {

class QT4;

// The four calibration bytes a write to a QT4 carries in DeviceConfig bytes 28..31 (byte 27 goes
// as 0xFF): those of the device's own configuration file (its last answer), or, for a device
// without one, those of offset.txt in the manager folder (eight hexadecimal digits). nullopt
// when neither has them; `from` says where they came from, or why there are none.
std::optional<std::array<std::uint8_t, 4>> Qt4Calibration(const std::filesystem::path& managerFolder,
                                                          const std::string& serial, std::string& from);

// The QT4 frame end.
inline constexpr std::array<std::uint8_t, 5> kQt4FrameEnd = {0x0A, 0xFF, 0x0A, 0xFF, 0x0A};

class GetQT4Thread final : public DigitalCaptureThread, public ConfigurableCapture {
 public:
  static constexpr std::size_t kReadSize = 165;

  GetQT4Thread(const CaptureContext& context, std::string serial, UsbDevice device);
  ~GetQT4Thread() override;
  // Opens the device by serial: 1000 ms read time-out, 8N1, 460800 baud, transfer sizes 8192.
  static std::unique_ptr<GetQT4Thread> Start(const CaptureContext& context, UsbBus& bus, const std::string& serial);
  ConfigRequests& Requests() override { return config_.Requests(); }

 private:
  void Begin() override;
  void BeforeRead() override;
  void Feed(std::span<const std::uint8_t> block) override;
  void OnLoss() override;
  void OnStop() override;

  std::unique_ptr<QT4> qt4_;
  DelimitedFrames splitter_;
  bool firstFrame_ = true;
  ConfigCycle config_;
};

}  // namespace vl
