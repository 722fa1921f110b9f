// The call-accounting import (call-data mode 1): watches the folder of the call-accounting
// program and, whenever Calls.dbf changes, appends its records that arrived since the last one
// taken (the newest first, at most kRecordsPerChange) to the call table; whenever
// PbxCollect01.log changes, the trunk line and extension of its last line. Records that were
// there when the import started are never taken; nor are deleted records. Layouts: TariffFiles.h.
//
// The folder may be a network share, where a folder watch sees nothing: it is then looked
// through every second. A folder that cannot be watched is tried again every 10 s.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"
#include "common/platform/TThread.h"
#include "common/platform/WatchFolder.h"
#include "manager/CallInfoTables.h"
#include "manager/TariffFiles.h"

namespace vl {

class WintariffTh : public TThread {
 public:
  static constexpr int kRecordsPerChange = 10;
  static constexpr std::chrono::milliseconds kSharePoll{1000};
  static constexpr std::chrono::seconds kWatchRetry{10};

  // folder: the setting WinTariffFolder as given. poll: above zero, the folder is looked
  // through at this interval whatever it is.
  WintariffTh(std::string folder, CallInfoTables& tables, std::chrono::milliseconds poll = {},
              Clock& clock = SystemClock::Instance());
  ~WintariffTh() override;

  // What a change of one file of the folder does (names compared without regard to case).
  void HandleTariffFile(std::string_view name);
  // Takes the newest records of Calls.dbf down to the one taken before, at most `count`; into
  // the call table when publish is set.
  void ReadCallsDbf(int count, bool publish);
  void ReadPbxLog();

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  std::string FilePath(std::string_view name) const;

  std::string folder_;
  CallInfoTables& tables_;
  std::chrono::milliseconds poll_;
  Clock& clock_;
  std::optional<TariffCall> lastCall_;
  std::set<std::string> reported_;  // header faults already logged, once each
  Mutex watchMutex_;
  std::shared_ptr<WatchFolder> watch_ GUARDED_BY(watchMutex_);
};

}  // namespace vl
