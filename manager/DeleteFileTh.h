// Retention: deletes old stored recordings and their rows. A pass runs at the start and then
// every kPassInterval; it empties the day folders of VoiceData that are KeepDays days old or
// older (age rule), then, while the store holds more than FolderLimitPercent percent of its
// disk, whole days from the oldest on (size rule). A recording whose keep mark is not 'I' stays,
// and so does its day folder.
//
// Only the store's own entries are touched: day folders named by a past date (yyyymmdd; other
// names, and days after today, stay), plain files in them (no '.' names: those are intakes at
// work), never a symbolic link or what it points to. A file's rows go only once the file is
// gone: its own row (DATE the day folder, TIME from its name, CO whose stored form is its
// name's line) and the further parts of its call kept in the same file (IEXT 2 rows of the
// line after it, up to the line's next own row; at those two bounds only rows of the file's
// further extensions, those of its tail other than its own row's). The size rule counts only
// what it deleted.
//
// A running thread keeps the rules and the storage folder it was started with; the settings
// thread stops it and starts another for new ones. Each day folder is worked under the store's
// lock ("mutexconv"), as the movers place their files under it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/DiskSize.h"
#include "common/platform/TThread.h"
#include "manager/CallDatabase.h"
#include "manager/ManagerSettings.h"

namespace vl {

struct RetentionRules {
  std::int32_t keepDays = 0;             // 0: no age rule
  std::int32_t folderLimitPercent = 100;  // 100: no size rule
  std::string storageFolder;             // holds VoiceData
  bool Active() const { return keepDays != 0 || folderLimitPercent != 100; }
};

struct RetentionPass {
  std::vector<std::filesystem::path> deleted;  // files
  std::uint64_t freedBySize = 0;               // bytes the size rule deleted
  std::size_t rowsDeleted = 0;
};

class DeleteFileTh : public TThread {
 public:
  static constexpr std::chrono::seconds kPassInterval{72000};

  // settings: where DatabaseMode and DatabaseFolder are read for each day's rows.
  // lockFolder: where the store's lock lives (empty: the system's lock folder).
  DeleteFileTh(RetentionRules rules, const SettingsStore& settings, const DiskSize& disks = SystemDiskSize::Instance(),
               Clock& clock = SystemClock::Instance(), std::filesystem::path lockFolder = {});
  ~DeleteFileTh() override;

  const RetentionRules& Rules() const { return rules_; }
  // One pass, on the calling thread.
  RetentionPass RunPass();

 protected:
  void Execute() override;

 private:
  const RetentionRules rules_;
  const SettingsStore& settings_;
  const DiskSize& disks_;
  Clock& clock_;
  std::filesystem::path lockFolder_;
};

// The ids of the rows that belong to a stored file. rows: the rows of its day and of the day
// after, in the order of DATE, TIME and their writing. storedLine: the line part of its name
// (UTF-8, as the name carries it); time "hh:mm:ss"; extensions: those of its tail, in order.
std::vector<std::int64_t> RowsOfStoredFile(const std::vector<StoredRow>& rows, const std::string& day,
                                           const std::string& storedLine, const std::string& time,
                                           const std::vector<std::string>& extensions);

}  // namespace vl
