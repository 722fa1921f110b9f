#include "manager/GetDataTh.h"

#include "common/CallsSchema.h"
#include "common/Names.h"
#include "manager/CallDatabase.h"
#include "manager/ManagerLog.h"

namespace vl {

GetDataTh::GetDataTh(std::string managerFolder, SettingsStore& store, std::function<void()> onLoaded)
    : managerFolder_(std::move(managerFolder)),
      store_(store),
      onLoaded_(std::move(onLoaded)),
      key_(LoadSettingsKey()),
      watch_(std::make_unique<WatchFolder>(managerFolder_, WatchFilter::LastWrite)) {}

GetDataTh::~GetDataTh() { TerminateAndWait(); }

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

void GetDataTh::ControlWorkers(const ManagerSettings&) {
  // The call-accounting import (SyncMode 1), the telephony intake (from the first load on) and
  // retention (KeepDays or FolderLimitPercent set) start and stop here once they exist.
}

void GetDataTh::Execute() {
  LoadManagerSettings();
  std::error_code ec = watch_->Run([this](const WatchRecord& r) {
    if (r.action == WatchAction::Modified && r.name == names::kSettingsFile) LoadManagerSettings();
  });
  if (ec) LogManager("the watch of the VLManager folder ended: " + ec.message());
}

}  // namespace vl
