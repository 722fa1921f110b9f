// The USB threads of the digital-line recorders: TGetQBThread (QB), GetQBXThread (QBX),
// GetQCThread (QC) and GetQCXThread (QCX). Each reads its device in blocks of one size and hands
// every whole block to its family's engine; a short block is dropped. QB and QC never write to
// their devices; QBX and QCX run their configuration cycle (ConfigurableCapture.h) before a read
// whenever a request is pending, a read of their configuration first of all.
//
// Device lost (a failed read): the engine appends and finishes the recordings it opened itself,
// then the record is marked offline. Only its own files: a QBX or QCX in Ethernet mode has a
// network twin whose recordings of the same serial go on; such a device then joins the network
// watch. Asked to end (service stop): the same without the offline mark.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/DeviceFile.h"
#include "common/platform/UsbBus.h"
#include "service/CaptureContext.h"
#include "service/CaptureThread.h"
#include "service/ConfigurableCapture.h"

namespace vl {

class QbStream;
class QBX;
class QCX;

class DigitalCaptureThread : public CaptureThread {
 public:
  ~DigitalCaptureThread() override;

 protected:
  DigitalCaptureThread(const CaptureContext& context, std::string serial, UsbDevice device, std::size_t readSize);

  // Called on the thread before the first read.
  virtual void Begin() = 0;
  // Called on the thread before every read.
  virtual void BeforeRead() {}
  virtual void Feed(std::span<const std::uint8_t> block) = 0;
  virtual void Skipped() {}
  // Whether a read that answered `status` means the device is gone.
  virtual bool Lost(UsbStatus status) const { return status != UsbStatus::Ok; }
  // The device is gone (its handle still open) or the thread is asked to end.
  virtual void OnLoss() = 0;
  virtual void OnStop() = 0;

  void Log(std::string_view message);

  CaptureContext context_;
  UsbDevice device_;

 private:
  void Execute() final;
  std::size_t readSize_;
};

class TGetQBThread final : public DigitalCaptureThread {
 public:
  static constexpr std::size_t kReadSize = 64;
  TGetQBThread(const CaptureContext& context, std::string serial, UsbDevice device);
  ~TGetQBThread() override;
  static std::unique_ptr<TGetQBThread> Start(const CaptureContext& context, UsbBus& bus, const std::string& serial);

 private:
  void Begin() override;
  void Feed(std::span<const std::uint8_t> block) override;
  void Skipped() override;
  bool Lost(UsbStatus status) const override;
  void OnLoss() override;
  void OnStop() override;
  std::unique_ptr<QbStream> stream_;
};

class GetQBXThread final : public DigitalCaptureThread, public ConfigurableCapture {
 public:
  static constexpr std::size_t kReadSize = 480;
  GetQBXThread(const CaptureContext& context, std::string serial, UsbDevice device);
  ~GetQBXThread() override;
  static std::unique_ptr<GetQBXThread> Start(const CaptureContext& context, UsbBus& bus, const std::string& serial);
  ConfigRequests& Requests() override { return config_.Requests(); }

 private:
  void Begin() override;
  void BeforeRead() override;
  void Feed(std::span<const std::uint8_t> block) override;
  void OnLoss() override;
  void OnStop() override;
  std::unique_ptr<QBX> qbx_;
  ConfigCycle config_;
};

// GetQCThread and GetQCXThread differ only in whose heartbeat their engine beats and when they
// look up their record in QC.
class GetQCThread : public DigitalCaptureThread {
 public:
  static constexpr std::size_t kReadSize = 640;
  GetQCThread(const CaptureContext& context, std::string serial, UsbDevice device);
  ~GetQCThread() override;
  static std::unique_ptr<GetQCThread> Start(const CaptureContext& context, UsbBus& bus, const std::string& serial);

 protected:
  void Begin() override;
  void Feed(std::span<const std::uint8_t> block) override;
  void OnLoss() override;
  void OnStop() override;
  virtual FamilyHeartbeat& Heartbeat();

  std::unique_ptr<QCX> qcx_;
  std::optional<std::size_t> record_;
};

class GetQCXThread final : public GetQCThread, public ConfigurableCapture {
 public:
  GetQCXThread(const CaptureContext& context, std::string serial, UsbDevice device);
  ~GetQCXThread() override;
  static std::unique_ptr<GetQCXThread> Start(const CaptureContext& context, UsbBus& bus, const std::string& serial);
  ConfigRequests& Requests() override { return config_.Requests(); }

 private:
  void Begin() override;
  void BeforeRead() override;
  void OnLoss() override;
  FamilyHeartbeat& Heartbeat() override;
  ConfigCycle config_;
};

}  // namespace vl
