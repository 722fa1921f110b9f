#include "server/DevicePushes.h"

#include <algorithm>

#include "common/DeviceFileAccess.h"
#include "common/DeviceSerial.h"
#include "common/Names.h"

namespace vl::server {
namespace {

constexpr std::size_t kCountWidth = 10;
constexpr std::size_t kListSerialWidth = 16;
constexpr std::size_t kDetailsWidth = 30;

std::vector<DeviceStateEntry> Entries(const std::string& folder, DeviceFileKind kind) {
  std::vector<DeviceStateEntry> out;
  ForEachUsedRecord(
      folder, kind,
      [&](const DeviceRecordView& rec) {
        std::string_view raw(reinterpret_cast<const char*>(rec.Bytes().data()) + kSerialOffset, kDeviceSerialLength);
        DeviceStateEntry e;
        e.DeviceSerial = std::string(raw.substr(0, raw.find('\0')));
        e.Online = rec.Online();
        e.QualityPercent = rec.QualityPercent();
        if (auto sync = rec.SyncState()) e.SyncState = *sync;
        out.push_back(std::move(e));
      },
      /*wholeFile=*/true);
  return out;
}

void Group(PushMessage& m, const std::vector<DeviceStateEntry>& entries, bool quality, bool sync) {
  m.Number(static_cast<std::int64_t>(entries.size()), kCountWidth);
  for (const auto& e : entries) {
    m.Field(e.DeviceSerial, kListSerialWidth).Field(e.Online ? "1" : "0", 1);
    if (quality) m.Number(e.QualityPercent, 3);
    if (sync) m.Field(std::string(1, e.SyncState), 1);
  }
}

void Addresses(PushMessage& m, std::string_view serial, const std::string& mac, const std::string& ip,
               const std::string& receiverMac, const std::string& receiverIp) {
  m.Field(serial, kDetailsWidth).Field(mac, kDetailsWidth).Field(ip, kDetailsWidth);
  m.Field(receiverMac, kDetailsWidth).Field(receiverIp, kDetailsWidth);
}

}  // namespace

DeviceList ReadDeviceList(const std::string& folder) {
  DeviceList list;
  list.Qb = Entries(folder, DeviceFileKind::Qb);
  list.Qt = Entries(folder, DeviceFileKind::Qt);
  list.Qc = Entries(folder, DeviceFileKind::Qc);
  list.Qms = Entries(folder, DeviceFileKind::Qms);
  return list;
}

PushMessage DeviceListPush(const DeviceList& list) {
  PushMessage m('h');
  Group(m, list.Qc, true, false);
  Group(m, list.Qt, true, false);
  Group(m, list.Qb, true, true);
  Group(m, list.Qms, false, false);
  return m;
}

PushMessage QmsDetailsPush(std::string_view serial, const QmsConfigSnapshot& s) {
  PushMessage m('z');
  Addresses(m, serial, s.DeviceMac, s.DeviceIp, s.ReceiverMac, s.ReceiverIp);
  m.Number(s.TransferMode, 2).Number(s.Protocol, 2);
  for (const auto& w : s.QmsWord) m.Field(w, kDetailsWidth);
  for (const auto& p : s.QmsPort) m.Field(p, kDetailsWidth);
  return m;
}

PushMessage ConfigDetailsPush(std::string_view serial, const ConfigSnapshot& s, bool withMarker) {
  PushMessage m('z');
  Addresses(m, serial, s.DeviceMac, s.DeviceIp, s.ReceiverMac, s.ReceiverIp);
  m.Number(s.TransferMode, 2).Field(s.SourcePort, kDetailsWidth).Field(s.DestinationPort, kDetailsWidth);
  if (withMarker) m.Number(s.ConfigMarker, 2);
  return m;
}

ManagerChange ClassifyManagerChange(std::string_view name) {
  for (std::string_view file : {names::kDeviceFileQt, names::kDeviceFileQb, names::kDeviceFileQc, names::kDeviceFileQms})
    if (name == file) return ManagerChange::DeviceList;
  if (!IsValidSerial(name)) return ManagerChange::None;
  switch (name[8]) {
    case 'M':
    case '7': return ManagerChange::QmsDetails;
    case 'T': return ManagerChange::Qt4Details;
    case 'B':
    case 'C': return ManagerChange::ConfigDetails;
    default: return ManagerChange::None;
  }
}

std::optional<PushMessage> ReadDeviceDetailsPush(const std::string& folder, std::string_view serial) {
  const ManagerChange change = ClassifyManagerChange(serial);
  const bool qms = change == ManagerChange::QmsDetails;
  if (!qms && change != ManagerChange::Qt4Details && change != ManagerChange::ConfigDetails) return std::nullopt;
  const std::size_t need = qms ? kQmsConfigHeadSize : kDeviceConfigSize;
  std::optional<std::string> head = ReadConfigHead(folder, serial, need);
  // A short file is caught while being rewritten (or is foreign): its zeros are no
  // configuration, and the write's own change brings the whole file.
  if (head && head->size() < need) return std::nullopt;
  const std::string bytes = head.value_or(std::string());
  if (qms) return QmsDetailsPush(serial, DecodeQmsSnapshot(bytes, head.has_value(), serial[8] == 'M'));
  return ConfigDetailsPush(serial, DecodeConfigSnapshot(bytes, head.has_value()),
                           change == ManagerChange::ConfigDetails);
}

}  // namespace vl::server
