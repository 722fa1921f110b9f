// The configurable capture threads (QBX, QCX; QT4 and QMS to come): what the command-file
// handler leaves for such a thread, and the thread's configuration cycle around the exchange
// of DeviceExchange.h.
//
// Locks, in the order they nest: the named device lock "qnkql616956" (held by the command-file
// handler while it loads a request and by a thread around each exchange), the form's device
// table, then a thread's ConfigRequests. A thread takes the named lock only when a request is
// pending, so its reads never wait for another device's exchange or for the handler.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "common/platform/Mutex.h"
#include "common/platform/NamedMutex.h"
#include "common/platform/UsbBus.h"
#include "service/CaptureContext.h"
#include "service/DeviceExchange.h"

namespace vl {

// PendingCommand and the two request flags of one device.
class ConfigRequests {
 public:
  // A write of block (at most kPendingCommandSize bytes): it replaces a block not yet sent.
  void RequestWrite(std::span<const std::uint8_t> block) EXCLUDES(mutex_);
  void RequestRead() EXCLUDES(mutex_);
  // Lock-free: whether Take() would find anything.
  bool Pending() const { return pending_.load(std::memory_order_acquire); }
  // Both flags and a copy of the block, the flags cleared; nullopt when nothing is asked.
  std::optional<ConfigRequest> Take() EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  PendingCommand PendingCommand_ GUARDED_BY(mutex_){};
  bool WriteRequested GUARDED_BY(mutex_) = false;
  bool ReadRequested GUARDED_BY(mutex_) = false;
  std::atomic<bool> pending_{false};
};

// What the command-file handler asks of a capture thread in the form's device table.
class ConfigurableCapture {
 public:
  virtual ~ConfigurableCapture() = default;
  virtual ConfigRequests& Requests() = 0;
};

// One device's configuration cycle: a read is asked at start; each pending request is carried
// out under the device lock; the device's answer becomes its configuration file (manager folder
// + serial); a device whose stored configuration says network transfer mode is registered as a
// network device, and put under the network watch when its USB link is lost.
class ConfigCycle {
 public:
  ConfigCycle(const ExchangeFamily& family, const CaptureContext& context, std::string serial);

  ConfigRequests& Requests() { return requests_; }
  // A family that completes the block before a write (QT4: its calibration) sets this. It
  // returns false when the block cannot go out: the write is then not sent and nothing of it
  // stored; a read asked with it still runs.
  using PrepareWrite = std::function<bool(PendingCommand& block)>;
  void SetPrepareWrite(PrepareWrite prepare) { prepareWrite_ = std::move(prepare); }
  // Called by the thread before each read of its stream. True when an exchange ran (what the
  // device sent meanwhile was read as part of the answer).
  bool RunIfRequested(UsbDevice& device, std::stop_token stop);
  // The transfer mode of the last stored configuration (USB until one is stored).
  std::uint8_t TransferMode() const { return transferMode_; }
  // The device lost its USB link: in network mode it joins the network watch.
  void WatchIfNetwork();

 private:
  void Apply(const ExchangeResult& result, const ConfigRequest& request);
  void Log(std::string_view message);

  const ExchangeFamily& family_;
  CaptureContext context_;
  std::string serial_;
  ConfigRequests requests_;
  NamedMutex deviceLock_;
  std::vector<std::uint8_t> answerBuffer_;
  PrepareWrite prepareWrite_;
  // What the thread last learned from its device; touched by the thread alone.
  std::uint8_t transferMode_ = 1;
  std::vector<std::uint8_t> lastConfig_;
};

}  // namespace vl
