// VLManager's settings: what "sql server.ini" and `data` of the VLManager folder hold, loaded
// at start and again whenever `data` is written. A file that is refused changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/WaveFormat.h"
#include "common/SettingsScramble.h"
#include "common/platform/Mutex.h"
#include "manager/SqlServerCopy.h"

namespace vl {

struct ManagerSettings {
  SqlServerLogin sql;
  std::string storageFolder;  // UTF-8 path; holds VoiceData
  std::int32_t minCallSeconds = 0;
  std::int32_t syncMode = 0;
  std::string winTariffFolder;
  std::int32_t recordFilterMode = 0;
  std::string exceptNumbers;  // CP1251 list texts
  std::string onlyNumbers;
  std::optional<WaveFormat> qtFileFormat;    // none until `data` was loaded
  std::optional<WaveFormat> otherFileFormat;
  std::int32_t keepDays = 0;
  std::int32_t folderLimitPercent = 100;
  bool separateTransferFiles = false;
  std::string hiddenExtensions;
  bool ctiLogging = false;
  bool databaseMode = false;
  std::string databaseFolder;  // UTF-8 path; the VLManager folder when `data` leaves it empty
  bool dataLoaded = false;
};

// The settings as the threads share them: one lock, copies out.
class SettingsStore {
 public:
  ManagerSettings Snapshot() const {
    MutexLock lock(mutex_);
    return settings_;
  }
  void Set(const ManagerSettings& settings) {
    MutexLock lock(mutex_);
    settings_ = settings;
  }

 private:
  mutable Mutex mutex_;
  ManagerSettings settings_ GUARDED_BY(mutex_);
};

struct LoadResult {
  bool sqlChanged = false;
  bool dataChanged = false;
};

// Loads both files of managerFolder into settings (starting from its current values): a
// missing "sql server.ini" is created with empty values and clears the server; a present but
// refused one, or a refused `data`, keeps every value and is logged; a missing `data` keeps
// every value.
LoadResult LoadManagerSettings(const std::string& managerFolder, const SettingsKey& key,
                               ManagerSettings& settings);

}  // namespace vl
