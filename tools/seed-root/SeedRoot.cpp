#include "tools/seed-root/SeedRoot.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/DeviceFile.h"
#include "common/DeviceFileAccess.h"
#include "common/Names.h"
#include "common/SettingsScramble.h"
#include "common/ShippedDeviceFiles.h"
#include "common/platform/Cp1251.h"
#include "common/platform/Registry.h"

namespace fs = std::filesystem;

namespace vl::seed {
namespace {

// Created only when absent (O_EXCL), so a file another run or a program wrote meanwhile stays.
bool WriteNewFile(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    error = path.string() + ": " + std::generic_category().message(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path.string() + ": " + std::generic_category().message(errno);
      ::close(fd);
      fs::remove(path);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return true;
}

bool SetMissingString(Registry& registry, std::string_view key, std::string_view name, std::string_view value,
                      std::string& error) {
  if (registry.GetString(key, name)) return true;
  if (std::error_code ec = registry.SetString(key, name, value)) {
    error = registry.File().string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool SetMissingDword(Registry& registry, std::string_view key, std::string_view name, std::uint32_t value,
                     std::string& error) {
  if (registry.GetDword(key, name)) return true;
  if (std::error_code ec = registry.SetDword(key, name, value)) {
    error = registry.File().string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The QT4 line messages' folder: operators of group vocalon copy their WAV files into it, and
// files made there stay in the group (set-group-ID). Where the group is missing or not ours
// (a local run as a plain user) the folder stays in the user's group.
bool MakeMessagesFolder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  if (fs::exists(folder, ec)) return true;
  fs::create_directory(folder, ec);
  if (!ec) fs::permissions(folder, fs::perms(02770), ec);
  if (ec) {
    error = folder.string() + ": " + ec.message();
    return false;
  }
  if (const group* g = ::getgrnam(std::string(names::kServiceAccount).c_str())) {
    if (::chown(folder.c_str(), static_cast<uid_t>(-1), g->gr_gid) != 0 && errno != EPERM) {
      error = folder.string() + ": " + std::generic_category().message(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

UsersAndSettingsFile SeedSettings(const fs::path& managerFolder) {
  UsersAndSettingsFile s;
  UserData admin;
  admin.UserName = "Administrator";
  admin.Active = true;
  s.Users.push_back(admin);
  const std::string folder = Utf8ToCp1251(managerFolder.string());
  s.StorageFolder = folder;
  s.MinCallSeconds = 10;
  s.SyncMode = 0;
  // Where the call-accounting program's share is mounted, when there is one.
  s.WinTariffFolder = "/mnt/WinTariff32/Calls";
  s.RecordFilterMode = 0;
  s.ExceptNumbers.assign(1, ';');
  s.OnlyNumbers.assign(1, ';');
  s.KeepDays = 0;
  s.FolderLimitPercent = 100;
  s.CtiLogging = true;
  s.DatabaseMode = true;
  s.DatabaseFolder = folder;
  return s;
}

bool SeedInstallRoot(const fs::path& root, const fs::path& registryFile, std::string& error) {
  const fs::path manager = root / names::kManagerFolder;
  std::error_code ec;
  fs::create_directories(manager, ec);
  if (ec) {
    error = manager.string() + ": " + ec.message();
    return false;
  }
  if (!MakeMessagesFolder(manager / names::kMessagesFolder, error)) return false;
  Registry registry(registryFile);
  const SettingsKey key = LoadSettingsKey(registry);

  const fs::path data = manager / names::kSettingsFile;
  if (!fs::exists(data, ec)) {
    UsersAndSettingsFile settings = SeedSettings(manager);
    if (auto saved = SaveSettingsFile(data.string(), settings, key); !saved) {
      error = data.string() + ": " + saved.error();
      return false;
    }
  }

  for (auto kind : {DeviceFileKind::Qt, DeviceFileKind::Qb, DeviceFileKind::Qc, DeviceFileKind::Qms})
    if (!WriteNewFile(manager / LayoutOf(kind).name, ShippedDeviceFile(kind), error)) return false;

  const std::string rootKey(names::kRegistryRoot);
  const std::string serviceKey = rootKey + "\\" + std::string(names::kServiceFolder);
  return SetMissingString(registry, rootKey, "path", root.string(), error) &&
         SetMissingString(registry, rootKey, names::kSettingsKeyValue, SettingsKeyHex(key), error) &&
         SetMissingDword(registry, serviceKey, "startwithconsole", 0, error) &&
         SetMissingDword(registry, serviceKey, "trey", 1, error);
}

bool AddNamedQtRecorder(const fs::path& root, std::string_view serial, std::string& error) {
  if (DeviceFileKindOf(serial) != DeviceFileKind::Qt) {
    error = std::string(serial) + " is not the serial of a QT recorder";
    return false;
  }
  const fs::path file = root / names::kManagerFolder / LayoutOf(DeviceFileKind::Qt).name;
  auto bytes = ReadDeviceFile(file, DeviceFileKind::Qt);
  if (!bytes) {
    error = file.string() + ": cannot be read";
    return false;
  }
  DeviceFileView view(DeviceFileKind::Qt, *bytes);
  if (view.FindSerial(serial)) return true;
  std::optional<std::size_t> record = view.FirstFree();
  if (!record) {
    error = file.string() + ": no free record";
    return false;
  }
  bool ok = WriteDeviceField(file, DeviceFileKind::Qt, *record, kSerialOffset, EncodeSerialField(serial));
  for (std::size_t line = 0; ok && line < 4; ++line)
    ok = WriteDeviceField(file, DeviceFileKind::Qt, *record, *LineNameOffset(DeviceFileKind::Qt, line),
                          EncodeLineNameField("Line " + std::to_string(line + 1)));
  if (!ok) error = file.string() + ": cannot be written";
  return ok;
}

}  // namespace vl::seed
