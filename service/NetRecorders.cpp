#include "service/NetRecorders.h"

#include <algorithm>

#include "service/QbxStream.h"
#include "service/QcxStream.h"
#include "service/Qt4Stream.h"

namespace vl {
namespace {

template <class Object>
Object* Find(const std::vector<std::unique_ptr<Object>>& list, const std::string& serial) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& o) { return o->Serial() == serial; });
  return it == list.end() ? nullptr : it->get();
}

}  // namespace

NetRecorders::NetRecorders() = default;
NetRecorders::~NetRecorders() { Clear(); }

void NetRecorders::SetContext(CaptureContext context) {
  MutexLock lock(objectsMutex_);
  context_ = std::move(context);
}

bool NetRecorders::Create(const std::string& serial, const std::string& address) {
  MutexLock lock(objectsMutex_);
  if (serial.size() < 10) return false;
  if (serial[8] == 'T' && serial[9] == '4' && !Find(NetQt4Devices, serial)) {
    NetQt4Devices.push_back(std::make_unique<QT4>(context_, serial, false, address));
    return true;
  }
  if (serial[8] == 'B' && !Find(NetQbxDevices, serial)) {
    NetQbxDevices.push_back(std::make_unique<QBX>(context_, serial));
    return true;
  }
  if (serial[8] == 'C' && !Find(NetQcxDevices, serial)) {
    NetQcxDevices.push_back(std::make_unique<QCX>(context_, serial, context_.shared->qcxHeartbeat));
    return true;
  }
  return false;
}

bool NetRecorders::Feed(const std::string& serial, std::span<const std::uint8_t> block) {
  MutexLock lock(objectsMutex_);
  if (QBX* qbx = Find(NetQbxDevices, serial)) {
    qbx->HandleQbxData(block);
    return true;
  }
  if (QCX* qcx = Find(NetQcxDevices, serial)) {
    qcx->ParseQcBlock(block);
    return true;
  }
  if (QT4* qt4 = Find(NetQt4Devices, serial)) {
    qt4->Frame(block);
    qt4->VoiceOutput();
    return true;
  }
  return false;
}

std::vector<std::string> NetRecorders::Serials() const {
  MutexLock lock(objectsMutex_);
  std::vector<std::string> serials;
  for (const auto& o : NetQbxDevices) serials.push_back(o->Serial());
  for (const auto& o : NetQcxDevices) serials.push_back(o->Serial());
  for (const auto& o : NetQt4Devices) serials.push_back(o->Serial());
  return serials;
}

void NetRecorders::Clear() {
  std::vector<std::unique_ptr<QBX>> qbx;
  std::vector<std::unique_ptr<QCX>> qcx;
  std::vector<std::unique_ptr<QT4>> qt4;
  {
    MutexLock lock(objectsMutex_);
    qbx.swap(NetQbxDevices);
    qcx.swap(NetQcxDevices);
    qt4.swap(NetQt4Devices);
  }
  // Destroyed outside the lock: each finishes and renames its recordings.
}

}  // namespace vl
