#include "manager/ManagerSettings.h"

#include <filesystem>

#include "common/Names.h"
#include "common/SettingsFile.h"
#include "common/SqlServerIni.h"
#include "common/platform/Cp1251.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/Registry.h"
#include "manager/ManagerLog.h"

namespace vl {

LoadResult LoadManagerSettings(const std::string& managerFolder, const SettingsKey& key,
                               ManagerSettings& settings) {
  LoadResult result;
  std::string iniPath = managerFolder + "/" + std::string(names::kSqlServerIni);
  std::error_code ec;
  if (!std::filesystem::exists(iniPath, ec)) {
    if (std::error_code written = WriteExchangeFile(iniPath, EmptySqlServerIni(), kPrivateFile))
      LogManager("cannot create " + iniPath + ": " + written.message());
    settings.sql.server.clear();
    result.sqlChanged = true;
  } else if (FormatResult<SqlServerSettings> ini = LoadSqlServerIni(iniPath); ini) {
    settings.sql = {ini->SqlServer, ini->WindowsAuth, ini->SqlUser, ini->SqlPassword};
    result.sqlChanged = true;
  } else {
    LogManager("sql server.ini refused, the SQL Server settings stay: " + ini.error());
  }

  std::string dataPath = managerFolder + "/" + std::string(names::kSettingsFile);
  if (!std::filesystem::exists(dataPath, ec)) return result;
  FormatResult<UsersAndSettingsFile> data = LoadSettingsFile(dataPath, key);
  if (!data) {
    // All fields or none: a short or lying file leaves the previous settings whole.
    LogManager("data refused, the settings stay: " + data.error());
    return result;
  }
  const UsersAndSettingsFile& d = *data;
  settings.storageFolder = Cp1251ToUtf8(d.StorageFolder);
  settings.minCallSeconds = d.MinCallSeconds;
  settings.syncMode = d.SyncMode;
  settings.winTariffFolder = Cp1251ToUtf8(d.WinTariffFolder);
  settings.recordFilterMode = d.RecordFilterMode;
  settings.exceptNumbers = d.ExceptNumbers;
  settings.onlyNumbers = d.OnlyNumbers;
  settings.qtFileFormat = d.QtFileFormat;
  settings.otherFileFormat = d.OtherFileFormat;
  settings.keepDays = d.KeepDays;
  settings.folderLimitPercent = d.FolderLimitPercent;
  settings.separateTransferFiles = d.SeparateTransferFiles;
  settings.hiddenExtensions = d.HiddenExtensions;
  settings.ctiLogging = d.CtiLogging;
  settings.databaseMode = d.DatabaseMode;
  settings.databaseFolder = d.DatabaseFolder.empty() ? managerFolder : Cp1251ToUtf8(d.DatabaseFolder);
  settings.dataLoaded = true;
  result.dataChanged = true;
  return result;
}

}  // namespace vl
