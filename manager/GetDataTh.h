// The settings thread: loads the settings at start and again whenever `data` is written, and
// starts or stops the workers that depend on them: the call-accounting import while SyncMode is
// 1, the telephony intake from the first load on, retention while KeepDays or
// FolderLimitPercent asks for it. A running worker keeps what it was started with (folder,
// rules): a change reaches it when one load stops it and a later one starts another.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/platform/Clock.h"
#include "common/platform/DiskSize.h"
#include "common/platform/Mutex.h"
#include "common/platform/TThread.h"
#include "common/platform/WatchFolder.h"
#include "manager/CallInfoTables.h"
#include "manager/CtiTh.h"
#include "manager/DeleteFileTh.h"
#include "manager/ManagerSettings.h"
#include "manager/WintariffTh.h"

namespace vl {

// What the workers need besides the settings. Without tables no worker is started.
struct WorkerSetup {
  std::string serviceFolder;  // where the telephony intake's files arrive
  CallInfoTables* tables = nullptr;
  Clock* clock = &SystemClock::Instance();
  const DiskSize* disks = &SystemDiskSize::Instance();
  std::chrono::milliseconds tariffPoll{0};  // WintariffTh's poll
};

class GetDataTh : public TThread {
 public:
  GetDataTh(std::string managerFolder, SettingsStore& store, std::function<void()> onLoaded = {},
            WorkerSetup workers = {});
  ~GetDataTh() override;

  // One complete load; also called by the thread at start and for every write of `data`.
  void LoadManagerSettings();
  // Ends every worker; called once the thread has ended.
  void StopWorkers();

  // What runs now (tests).
  bool ImportRunning() const;
  bool CtiRunning() const;
  std::optional<RetentionRules> RetentionRunning() const;

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  void ControlWorkers(const ManagerSettings& settings) REQUIRES(loadMutex_);

  std::string managerFolder_;
  SettingsStore& store_;
  std::function<void()> onLoaded_;
  WorkerSetup setup_;
  SettingsKey key_;
  mutable Mutex loadMutex_;  // one load at a time; the workers change only under it
  std::unique_ptr<WatchFolder> watch_;
  std::unique_ptr<WintariffTh> wintariff_ GUARDED_BY(loadMutex_);
  std::unique_ptr<CtiTh> cti_ GUARDED_BY(loadMutex_);
  std::unique_ptr<DeleteFileTh> retention_ GUARDED_BY(loadMutex_);
};

}  // namespace vl
