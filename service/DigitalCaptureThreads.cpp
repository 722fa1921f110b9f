#include "service/DigitalCaptureThreads.h"

#include <vector>

#include "common/DeviceFileAccess.h"
#include "service/LeftoverRecordings.h"
#include "service/QbStream.h"
#include "service/QbxStream.h"
#include "service/QcxStream.h"

namespace vl {
using namespace std::chrono_literals;

namespace {

template <class Thread>
std::unique_ptr<Thread> Launch(const CaptureContext& context, const std::string& serial, UsbDevice device) {
  auto thread = std::make_unique<Thread>(context, serial, std::move(device));
  thread->Resume();
  return thread;
}

}  // namespace

DigitalCaptureThread::DigitalCaptureThread(const CaptureContext& context, std::string serial, UsbDevice device,
                                           std::size_t readSize)
    : CaptureThread(std::move(serial), context.clock),
      context_(context),
      device_(std::move(device)),
      readSize_(readSize) {}

DigitalCaptureThread::~DigitalCaptureThread() { TerminateAndWait(); }

void DigitalCaptureThread::Log(std::string_view message) {
  if (context_.log) context_.log(Serial(), message);
}

void DigitalCaptureThread::Execute() {
  Begin();
  std::vector<std::uint8_t> buffer(readSize_);
  while (!Terminated()) {
    BeforeRead();
    std::size_t got = 0;
    const UsbStatus status = device_.Read(buffer.data(), buffer.size(), got);
    if (status == UsbStatus::Ok && got == buffer.size()) {
      Feed(buffer);
    } else if (Lost(status)) {
      OnLoss();
      return;
    } else {
      Skipped();
    }
  }
  OnStop();
  device_.Close();
}

// QB ------------------------------------------------------------------------------------------

TGetQBThread::TGetQBThread(const CaptureContext& context, std::string serial, UsbDevice device)
    : DigitalCaptureThread(context, std::move(serial), std::move(device), kReadSize) {}

TGetQBThread::~TGetQBThread() { TerminateAndWait(); }

std::unique_ptr<TGetQBThread> TGetQBThread::Start(const CaptureContext& context, UsbBus& bus,
                                                  const std::string& serial) {
  return Launch<TGetQBThread>(context, serial, OpenSerialDevice(bus, serial));
}

void TGetQBThread::Begin() {
  context_.clock->SleepFor(100ms, StopToken());
  stream_ = std::make_unique<QbStream>(context_, Serial());
}

void TGetQBThread::Feed(std::span<const std::uint8_t> block) {
  stream_->HandleRead(block.first<QbStream::kReadSize>());
}

void TGetQBThread::Skipped() { stream_->SkippedRead(); }

// The driver's I/O error, or a handle that never opened; other answers pass.
bool TGetQBThread::Lost(UsbStatus status) const {
  return status == UsbStatus::IoError || status == UsbStatus::InvalidHandle ||
         status == UsbStatus::DeviceNotOpened || status == UsbStatus::DeviceNotFound;
}

void TGetQBThread::OnLoss() {
  stream_->DeviceLost();
  Log("Ошибка передачи данных.");
  if (device_.Close() != UsbStatus::Ok) Log("Ошибка дескриптора");
  stream_->FinishAll(true);
  if (stream_->Record()) MarkDeviceOffline(context_.managerFolder, DeviceFileKind::Qb, *stream_->Record());
}

void TGetQBThread::OnStop() { stream_->FinishAll(true); }

// QBX -----------------------------------------------------------------------------------------

GetQBXThread::GetQBXThread(const CaptureContext& context, std::string serial, UsbDevice device)
    : DigitalCaptureThread(context, std::move(serial), std::move(device), kReadSize),
      config_(*ExchangeFamilyOf(DeviceFamily::Qbx), context, Serial()) {}

GetQBXThread::~GetQBXThread() { TerminateAndWait(); }

std::unique_ptr<GetQBXThread> GetQBXThread::Start(const CaptureContext& context, UsbBus& bus,
                                                  const std::string& serial) {
  UsbDevice device;
  bus.OpenBySerial(serial, device);
  device.SetUsbParameters(64000, 64000);
  device.SetTimeouts(1000, 0);
  return Launch<GetQBXThread>(context, serial, std::move(device));
}

void GetQBXThread::Begin() { qbx_ = std::make_unique<QBX>(context_, Serial()); }

void GetQBXThread::BeforeRead() { config_.RunIfRequested(device_, StopToken()); }

void GetQBXThread::Feed(std::span<const std::uint8_t> block) { qbx_->HandleQbxData(block); }

void GetQBXThread::OnLoss() {
  context_.clock->SleepFor(500ms, StopToken());
  Log("Ошибка передачи данных.");
  device_.Close();
  qbx_->FinishAll(true);
  if (qbx_->Record()) MarkDeviceOffline(context_.managerFolder, DeviceFileKind::Qb, *qbx_->Record());
  config_.WatchIfNetwork();
}

void GetQBXThread::OnStop() { qbx_->FinishAll(true); }

// QC and QCX ----------------------------------------------------------------------------------

GetQCThread::GetQCThread(const CaptureContext& context, std::string serial, UsbDevice device)
    : DigitalCaptureThread(context, std::move(serial), std::move(device), kReadSize) {}

GetQCXThread::GetQCXThread(const CaptureContext& context, std::string serial, UsbDevice device)
    : GetQCThread(context, std::move(serial), std::move(device)),
      config_(*ExchangeFamilyOf(DeviceFamily::Qcx), context, Serial()) {}

GetQCThread::~GetQCThread() { TerminateAndWait(); }
GetQCXThread::~GetQCXThread() { TerminateAndWait(); }

std::unique_ptr<GetQCThread> GetQCThread::Start(const CaptureContext& context, UsbBus& bus,
                                                const std::string& serial) {
  return Launch<GetQCThread>(context, serial, OpenSerialDevice(bus, serial));
}

std::unique_ptr<GetQCXThread> GetQCXThread::Start(const CaptureContext& context, UsbBus& bus,
                                                  const std::string& serial) {
  return Launch<GetQCXThread>(context, serial, OpenSerialDevice(bus, serial));
}

FamilyHeartbeat& GetQCThread::Heartbeat() { return context_.shared->qcHeartbeat; }
FamilyHeartbeat& GetQCXThread::Heartbeat() { return context_.shared->qcxHeartbeat; }

void GetQCThread::Begin() {
  qcx_ = std::make_unique<QCX>(context_, Serial(), Heartbeat());
  record_ = FindDeviceRecord(context_.managerFolder, DeviceFileKind::Qc, Serial());
}

// The QCX thread looks its record up when it needs it, at the loss.
void GetQCXThread::Begin() { qcx_ = std::make_unique<QCX>(context_, Serial(), Heartbeat()); }

void GetQCThread::Feed(std::span<const std::uint8_t> block) { qcx_->ParseQcBlock(block); }

void GetQCThread::OnLoss() {
  qcx_->FinishAll(true);
  if (record_) MarkDeviceOffline(context_.managerFolder, DeviceFileKind::Qc, *record_);
  device_.Close();
}

void GetQCXThread::BeforeRead() { config_.RunIfRequested(device_, StopToken()); }

void GetQCXThread::OnLoss() {
  record_ = FindDeviceRecord(context_.managerFolder, DeviceFileKind::Qc, Serial());
  GetQCThread::OnLoss();
  config_.WatchIfNetwork();
}

void GetQCThread::OnStop() { qcx_->FinishAll(true); }

}  // namespace vl
