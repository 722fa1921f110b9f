// The login: credentials, and the reply that gives a console everything it shows at start
// (languages, users, every line of every device, switches, settings, storage formats and
// the lists offered for them, device groups, SQL Server settings), built in memory from
// copies so that no lock is held while the console reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/SettingsFile.h"
#include "common/SqlServerIni.h"
#include "server/OfferedFormats.h"
#include "server/ServerForm.h"

namespace vl::server {

// One line of a used device record, in reply order (QB, QC, QT, QMS files).
struct InventoryLine {
  bool DeviceOnline = false;
  std::string DeviceSerial;  // the record's 15 bytes as stored
  char TransferFlag = '0';
  std::string LineName;      // the slot's 16 bytes up to a NUL
  std::uint8_t LineNumber = 0;  // as recordings name it (QC: 11 .. 42)
  char QtMark = '1';
};

// The lines and the seven device groups (each already encoded: count and entries).
struct DeviceInventory {
  std::vector<InventoryLine> Lines;
  std::string QmsGroup, Qt4Group, QbxGroup, QcxGroup, QbGroup, QtGroup, QcGroup;
};

DeviceInventory ReadDeviceInventory(const std::string& managerFolder);

// The first user with this name whose password matches and who is active.
std::optional<std::size_t> FindLoginUser(const std::vector<UserData>& users,
                                         std::string_view name, std::string_view password);

// What the reply carries besides the devices, copied from the form and the system.
struct LoginSnapshot {
  std::vector<std::string> LanguageNames;
  std::vector<std::string> AllLanguageTexts;
  UsersAndSettingsFile Settings;
  SqlServerSettings Sql;
  std::vector<RecordingLine> RecordingLines;
  std::vector<CtiLineCall> CtiLineCalls;  // oldest first
  bool ServiceAutoStart = false;
  bool StartWithConsole = false;
  bool Trey = false;
  std::vector<ReplyFormat> QtCodecs;
  std::vector<ReplyFormat> OtherCodecs;
};

// The whole reply, Result "1" first. Passwords (the users' and the SQL Server's) are
// never sent: their fields go out empty.
std::string EncodeLoginReply(const LoginSnapshot& state, const DeviceInventory& devices);

}  // namespace vl::server
