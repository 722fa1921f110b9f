#include "server/SettingsRequest.h"

#include <filesystem>
#include <numeric>
#include <optional>

#include "common/DeviceFile.h"
#include "common/DeviceFileAccess.h"
#include "common/Names.h"
#include "common/platform/Mutex.h"
#include "common/platform/Registry.h"
#include "common/platform/ServiceControl.h"
#include "server/CtiMonitor.h"
#include "server/SaveUsersAndSettings.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"
#include "server/SettingsBlock.h"
#include "server/Watchers.h"

namespace vl::server {
namespace {

constexpr std::int32_t kCtiSyncMode = 3;

std::filesystem::path InstallRoot(const ServerForm& form) {
  return std::filesystem::path(form.ManagerFolder).parent_path();
}

void WriteLauncherSwitches(const SettingsBlock& block) {
  Registry registry;
  const std::string_view key = names::kServiceRegistryKey;
  if (auto ec = registry.SetDword(key, names::kStartWithConsoleValue, block.StartWithConsole ? 1 : 0))
    Log("settings", "cannot write startwithconsole: " + ec.message());
  if (auto ec = registry.SetDword(key, names::kTreyValue, block.Trey ? 1 : 0))
    Log("settings", "cannot write trey: " + ec.message());
}

// Call-data mode 3 has the call-event watcher and VLCti run. Returns the watcher to be
// stopped once the lock is released (it may need the lock itself).
std::unique_ptr<TThread> FollowSyncModeLocked(ServerForm& form, std::int32_t previous) REQUIRES(form.SettingsLock) {
  const std::int32_t now = form.Settings.SyncMode;
  if (previous != kCtiSyncMode && now == kCtiSyncMode) {
    form.CtiWatcher = StartCtiWatcher(form);
    StartCtiLocked(form);
  } else if (previous == kCtiSyncMode && now != kCtiSyncMode) {
    // Whatever of the two is running ends, even when VLCti could not be started.
    std::unique_ptr<TThread> watcher = std::move(form.CtiWatcher);
    if (watcher) watcher->Terminate();
    EndCtiLocked(form);
    return watcher;
  }
  return nullptr;
}

// The service's start type and the launcher's start at logon follow the switch together.
void ApplyAutoStart(const ServerForm& form, bool on) {
  const std::filesystem::path root = InstallRoot(form);
  auto control = MakeServiceControl(root);
  if (!control || !control->ChangeStartType(on ? ServiceStartType::Automatic : ServiceStartType::Demand))
    Log("settings", "cannot change the start type of the recording service");
  Registry registry;
  std::error_code ec;
  if (on) {
    const std::string launcher = (root / std::string(names::kServiceFolder) / std::string(names::kLauncher)).string();
    ec = registry.SetString(names::kRunRegistryKey, names::kLauncherRunValue,
                            launcher + " " + std::string(names::kLauncherAutoStartArg));
  } else {
    ec = registry.DeleteValue(names::kRunRegistryKey, names::kLauncherRunValue);
  }
  if (ec) Log("settings", "cannot change the launcher's start at logon: " + ec.message());
}

// The password field goes out empty in every login reply, so an empty one keeps the stored
// password; values that cannot stand on a line of the file are refused whole.
void SaveSqlSettings(ServerForm& form, SqlServerSettings sql) {
  MutexLock lock(form.SettingsLock);
  if (sql.SqlPassword.empty()) sql.SqlPassword = form.Sql.SqlPassword;
  if (!EncodeSqlServerIni(sql)) {
    Log("settings", "SQL Server settings refused: a value holds a line break");
    return;
  }
  form.Sql = sql;
  if (auto saved = SaveSqlServerIni(form.ManagerPath(names::kSqlServerIni), sql); !saved)
    Log("settings", "cannot write the SQL Server settings: " + saved.error());
}

}  // namespace

bool MarkSyncDevice(const std::string& managerFolder, const std::string& serial, bool extensions) {
  const DeviceFileKind kind = serial.size() >= 9 && serial[8] == 'B' ? DeviceFileKind::Qb : DeviceFileKind::Qt;
  const DeviceFileLayout& layout = LayoutOf(kind);
  const std::filesystem::path path = std::filesystem::path(managerFolder) / std::string(layout.name);
  auto file = ReadDeviceFile(path, kind);
  if (!file) return false;
  const std::string_view mark = extensions ? "+" : "-";
  for (std::size_t r = 0; r < file->size() / layout.recordSize; ++r) {
    std::span<const std::uint8_t> stored(file->data() + r * layout.recordSize + kSerialOffset, kDeviceSerialLength);
    if (FieldText(stored) != serial) continue;
    if (WriteDeviceField(path, kind, r, layout.syncMarkOffset, mark)) return true;
  }
  return false;
}

void ServeSaveSettings(Request& request) {
  ServerForm& form = request.form;
  std::optional<SettingsBlock> block = ReadSettingsBlock(request.connection);
  if (!block) {
    Log("settings", request.peerAddress + ": settings page with a malformed number refused");
    return;
  }
  WriteLauncherSwitches(*block);

  std::unique_ptr<TThread> stoppedWatcher;
  std::optional<bool> autoStart;
  {
    MutexLock lock(form.SettingsLock);
    const std::int32_t previous = form.Settings.SyncMode;
    ApplySettingsBlock(form.Settings, *block);
    stoppedWatcher = FollowSyncModeLocked(form, previous);
    SaveUsersAndSettings(form);
    // Compared with what the last login found, so a repeated page changes nothing.
    if (!form.ServiceAutoStartOn && block->ServiceAutoStart == "1") autoStart = true;
    else if (form.ServiceAutoStartOn && block->ServiceAutoStart == "0") autoStart = false;
    if (autoStart) form.ServiceAutoStartOn = *autoStart;
  }
  if (stoppedWatcher) stoppedWatcher->WaitFor();
  if (autoStart) ApplyAutoStart(form, *autoStart);

  SaveSqlSettings(form, block->Sql);
  if (!block->SyncDevice.empty()) MarkSyncDevice(form.ManagerFolder, block->SyncDevice, block->SyncMark);
}

void RegisterSettingsRequest(RequestTable& table) {
  const std::size_t size = std::accumulate(kSettingsBlockWidths.begin(), kSettingsBlockWidths.end(), std::size_t{0});
  table.Register(kSaveSettingsCommand, AccessLevel::ChangeSettings, ServeSaveSettings, FixedSize(size));
}

}  // namespace vl::server
