#include "service/QmsCaptureThread.h"

#include <vector>

#include "common/DeviceFileAccess.h"
#include "service/NetworkDevices.h"

namespace vl {
using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t kNetworkMode = 2;  // the device sends its frames over the network

}  // namespace

bool SetQmsOnlineMark(const std::filesystem::path& managerFolder, std::string_view serial, bool offline) {
  const OpenAttempts once{1, {}};
  auto record = FindDeviceRecord(managerFolder, DeviceFileKind::Qms, serial);
  if (!record) return false;
  return WriteDeviceField(managerFolder / LayoutOf(DeviceFileKind::Qms).name, DeviceFileKind::Qms, *record,
                          kOnlineMarkOffset, std::string_view(offline ? "-" : "+"), once);
}

GetQMSThread::GetQMSThread(const CaptureContext& context, std::string serial, UsbDevice device)
    : CaptureThread(std::move(serial), context.clock),
      context_(context),
      device_(std::move(device)),
      config_(*ExchangeFamilyOf(DeviceFamily::Qms), context, Serial()) {}

GetQMSThread::~GetQMSThread() { TerminateAndWait(); }

std::unique_ptr<GetQMSThread> GetQMSThread::Start(const CaptureContext& context, UsbBus& bus,
                                                  const std::string& serial) {
  if (context.net) context.net->StartStopQMSThread();
  UsbDevice device = OpenSerialDevice(bus, serial);
  device.SetTimeouts(3000, 0);
  auto thread = std::make_unique<GetQMSThread>(context, serial, std::move(device));
  thread->Resume();
  return thread;
}

void GetQMSThread::Log(std::string_view message) {
  if (context_.log) context_.log(Serial(), message);
}

void GetQMSThread::Execute() {
  // On USB now: the network online monitor leaves the device alone.
  if (context_.net) context_.net->UnwatchDevice(Serial());
  if (context_.qmsFrames) sink_ = context_.qmsFrames(context_, Serial());
  if (!context_.TEST_qmsFrameLog.empty()) {
    std::error_code ec;
    frameLog_ = File::Open(context_.TEST_qmsFrameLog / Serial(), FileAccess::Create, ec);
  }

  std::vector<std::uint8_t> buffer(kReadSize);
  while (!Terminated()) {
    // What the device sent during an exchange went into the answer's read.
    if (config_.RunIfRequested(device_, StopToken())) splitter_.DropFrameInProgress();
    std::size_t got = 0;
    if (device_.Read(buffer.data(), buffer.size(), got) != UsbStatus::Ok) {
      OnLoss();
      return;
    }
    if (got == 0) continue;
    context_.shared->qmsHeartbeat.Beat(*context_.clock, context_.managerFolder, Serial());
    if (config_.TransferMode() != kNetworkMode) SplitQmsStream(std::span<const std::uint8_t>(buffer.data(), got));
  }
  device_.Close();
  sink_.reset();
}

void GetQMSThread::SplitQmsStream(std::span<const std::uint8_t> bytes) {
  splitter_.Feed(bytes, [this](std::span<const std::uint8_t> frame) {
    if (frameLog_) {
      const std::uint8_t length[2] = {static_cast<std::uint8_t>(frame.size() & 0xFF),
                                      static_cast<std::uint8_t>(frame.size() >> 8)};
      frameLog_.Write(std::span<const std::uint8_t>(length));
      frameLog_.Write(frame);
    }
    if (sink_) sink_->ParseQMSFrame(frame);
  });
}

void GetQMSThread::OnLoss() {
  context_.clock->SleepFor(500ms, StopToken());
  device_.Close();
  Log("Ошибка передачи данных.");
  SetQmsOnlineMark(context_.managerFolder, Serial(), true);
  config_.WatchIfNetwork();
  sink_.reset();
}

}  // namespace vl
