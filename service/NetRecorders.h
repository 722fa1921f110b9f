// The engines of the recorders that send their audio over Ethernet: one QBX object per network
// QBX device (NetQbxDevices), one QCX object per network QCX device (NetQcxDevices) and one QT4
// object per network QT4 device (NetQt4Devices, fed whole 160-byte frames, each followed by its
// voice frame), created
// when the device is registered and fed by the packet capture with the stream part of every
// audio datagram. They live until the service stops; destroying them finishes their recordings.
//
// Lock: objectsMutex_ is held around each creation and each feed, so a datagram is never handed
// to an object while the lists change. It is taken after the form's PacketMutex and never with
// NetDevicesMutex held.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/platform/Mutex.h"
#include "service/CaptureContext.h"

namespace vl {

class QBX;
class QCX;
class QT4;

class NetRecorders {
 public:
  NetRecorders();
  ~NetRecorders();

  // The context the objects get; set before the first Create.
  void SetContext(CaptureContext context) EXCLUDES(objectsMutex_);

  // A QBX object for a 'B' serial, a QCX object for a 'C' serial, a QT4 object for a "T4"
  // serial (at the device's address, dotted); nothing for others or for a serial that already
  // has one. True when an object was made.
  bool Create(const std::string& serial, const std::string& address = {}) EXCLUDES(objectsMutex_);
  // One block of the device's stream to its object; false when it has none.
  bool Feed(const std::string& serial, std::span<const std::uint8_t> block) EXCLUDES(objectsMutex_);
  std::vector<std::string> Serials() const EXCLUDES(objectsMutex_);
  // Finishes every recording and drops the objects (service stop).
  void Clear() EXCLUDES(objectsMutex_);

 private:
  mutable Mutex objectsMutex_;
  CaptureContext context_ GUARDED_BY(objectsMutex_);
  std::vector<std::unique_ptr<QBX>> NetQbxDevices GUARDED_BY(objectsMutex_);
  std::vector<std::unique_ptr<QCX>> NetQcxDevices GUARDED_BY(objectsMutex_);
  std::vector<std::unique_ptr<QT4>> NetQt4Devices GUARDED_BY(objectsMutex_);
};

}  // namespace vl
