// GetQMSThread: one per QMS recorder on USB. Before each read it runs the configuration cycle
// whenever a request is pending (a read of the configuration first of all), then reads up to
// 2000 bytes (3000 ms read time-out), writes the family's heartbeat while data flows, and cuts
// what it read into frames (QmsFrameSplitter.h) for its frame sink (QmsFrameSink.h). A device
// whose stored configuration says transfer mode 2 sends its frames over the network: the thread
// keeps the link and answers command files, but hands nothing on.
//
// Device lost (a failed read): after 500 ms the device is closed, the loss logged, the record
// in QMS marked offline ('-'), and a device in network mode joins the network watch with its
// hardware address. Asked to end (service stop): the device is closed, nothing marked.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/platform/File.h"
#include "common/platform/UsbBus.h"
#include "service/CaptureContext.h"
#include "service/CaptureThread.h"
#include "service/ConfigurableCapture.h"
#include "service/QmsFrameSink.h"
#include "service/QmsFrameSplitter.h"

namespace vl {

// The online mark of serial's record in the device file QMS: '-' offline, '+' online. One
// attempt to open the file; false when it does not open or holds no such record.
bool SetQmsOnlineMark(const std::filesystem::path& managerFolder, std::string_view serial, bool offline);

class GetQMSThread final : public CaptureThread, public ConfigurableCapture {
 public:
  static constexpr std::size_t kReadSize = 2000;

  GetQMSThread(const CaptureContext& context, std::string serial, UsbDevice device);
  ~GetQMSThread() override;
  // Opens the device by serial: read time-out 3000 ms, write 0, 8N1, 460800 baud; starts the
  // silent-channel closer of the IP calls once.
  static std::unique_ptr<GetQMSThread> Start(const CaptureContext& context, UsbBus& bus, const std::string& serial);
  ConfigRequests& Requests() override { return config_.Requests(); }

 private:
  void Execute() override;
  void SplitQmsStream(std::span<const std::uint8_t> bytes);
  void OnLoss();
  void Log(std::string_view message);

  CaptureContext context_;
  UsbDevice device_;
  ConfigCycle config_;
  QmsFrameSplitter splitter_;
  std::unique_ptr<QmsFrameSink> sink_;
  File frameLog_;  // test hook (CaptureContext::TEST_qmsFrameLog)
};

}  // namespace vl
