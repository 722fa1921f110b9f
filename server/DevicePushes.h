// The pushes of the device-file watcher: the device list "h" (every device of the four
// device files with its state) and the device details "z" (one device's configuration),
// and which change of the manager folder sends which.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/DeviceSnapshots.h"
#include "server/PushSender.h"

namespace vl::server {

// One used record of a device file.
struct DeviceStateEntry {
  std::string DeviceSerial;  // the record's 15 bytes as stored (up to a NUL)
  bool Online = false;       // OnlineMark '+'
  std::uint8_t QualityPercent = 0;
  char SyncState = '-';      // QB only

  friend bool operator==(const DeviceStateEntry&, const DeviceStateEntry&) = default;
};

struct DeviceList {
  std::vector<DeviceStateEntry> Qc, Qt, Qb, Qms;
  bool Empty() const { return Qc.empty() && Qt.empty() && Qb.empty() && Qms.empty(); }
};

// The four device files of the manager folder as they are now. A file that does not open,
// or is shorter than its records (caught while rewritten, or foreign), gives no entries.
DeviceList ReadDeviceList(const std::string& managerFolder);

// "h": the groups QC, QT, QB, QMS, each a count and its entries.
PushMessage DeviceListPush(const DeviceList& list);

// "z" of a QMS or Q7Y device.
PushMessage QmsDetailsPush(std::string_view serial, const QmsConfigSnapshot& s);
// "z" of a QT4 (withMarker false) or a QBX/QCX device (with its ConfigMarker). Unlike the
// login entries, TransferMode comes before the ports.
PushMessage ConfigDetailsPush(std::string_view serial, const ConfigSnapshot& s, bool withMarker);

// What a change of a name in the manager folder asks for.
enum class ManagerChange {
  None,
  DeviceList,     // "QT", "QB", "QC" or "QMS", exactly
  QmsDetails,     // a serial of the QMS or Q7Y family: its configuration file
  Qt4Details,     // a QT-family serial
  ConfigDetails,  // a QB- or QC-family serial
};

// Only real serials count as configuration files: nothing else may name a file to read.
ManagerChange ClassifyManagerChange(std::string_view name);

// The "z" push of a changed configuration file, read now; nullopt when the change sends
// nothing (no such family, or a file shorter than the bytes its decoder reads). A missing
// file gives the values of a missing file.
std::optional<PushMessage> ReadDeviceDetailsPush(const std::string& managerFolder, std::string_view serial);

}  // namespace vl::server
