#include "manager/GetDataTh.h"

#include "common/CallsSchema.h"
#include "common/Names.h"
#include "manager/CallDatabase.h"
#include "manager/ManagerLog.h"

namespace vl {

GetDataTh::GetDataTh(std::string managerFolder, SettingsStore& store, std::function<void()> onLoaded,
                     WorkerSetup workers)
    : managerFolder_(std::move(managerFolder)),
      store_(store),
      onLoaded_(std::move(onLoaded)),
      setup_(std::move(workers)),
      key_(LoadSettingsKey()),
      watch_(std::make_unique<WatchFolder>(managerFolder_, WatchFilter::LastWrite)) {}

GetDataTh::~GetDataTh() {
  TerminateAndWait();
  StopWorkers();
}

void GetDataTh::TerminatedSet() { watch_->Stop(); }

void GetDataTh::LoadManagerSettings() {
  MutexLock lock(loadMutex_);
  ManagerSettings settings = store_.Snapshot();
  LoadResult result = vl::LoadManagerSettings(managerFolder_, key_, settings);
  store_.Set(settings);
  if (result.dataChanged) {
    LogManager("settings loaded from data (minimum call " + std::to_string(settings.minCallSeconds) + " s)");
    std::string error;
    if (settings.databaseMode && !CreateRecordsDatabase(RecordsDbPath(settings.databaseFolder), &error))
      LogManager("the call database in " + settings.databaseFolder + " cannot be opened: " + error);
    ControlWorkers(settings);
  }
  if (onLoaded_) onLoaded_();
}

void GetDataTh::ControlWorkers(const ManagerSettings& s) {
  if (!setup_.tables) return;
  if (s.syncMode == 1 && !wintariff_) {
    setup_.tables->ClearCallInfo();
    wintariff_ = std::make_unique<WintariffTh>(s.winTariffFolder, *setup_.tables, setup_.tariffPoll, *setup_.clock);
    wintariff_->Resume();
  } else if (s.syncMode != 1 && wintariff_) {
    wintariff_.reset();  // stops it and waits for it
  }
  if (!cti_) {
    setup_.tables->ClearCallInfo();
    cti_ = std::make_unique<CtiTh>(setup_.serviceFolder, managerFolder_, *setup_.tables, store_, *setup_.clock);
    cti_->Resume();
  }
  RetentionRules rules{s.keepDays, s.folderLimitPercent, s.storageFolder};
  if (rules.Active() && !retention_) {
    retention_ = std::make_unique<DeleteFileTh>(rules, store_, *setup_.disks, *setup_.clock);
    retention_->Resume();
  } else if (!rules.Active() && retention_) {
    retention_.reset();
  }
}

void GetDataTh::StopWorkers() {
  MutexLock lock(loadMutex_);
  wintariff_.reset();
  cti_.reset();
  retention_.reset();
}

bool GetDataTh::ImportRunning() const {
  MutexLock lock(loadMutex_);
  return wintariff_ != nullptr;
}

bool GetDataTh::CtiRunning() const {
  MutexLock lock(loadMutex_);
  return cti_ != nullptr;
}

std::optional<RetentionRules> GetDataTh::RetentionRunning() const {
  MutexLock lock(loadMutex_);
  if (!retention_) return std::nullopt;
  return retention_->Rules();
}

void GetDataTh::Execute() {
  LoadManagerSettings();
  std::error_code ec = watch_->Run([this](const WatchRecord& r) {
    if (r.action == WatchAction::Modified && r.name == names::kSettingsFile) LoadManagerSettings();
  });
  if (ec) LogManager("the watch of the VLManager folder ended: " + ec.message());
}

}  // namespace vl
