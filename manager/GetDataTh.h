// The settings thread: loads the settings at start and again whenever `data` is written, and
// starts or stops the workers that depend on them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/platform/Mutex.h"
#include "common/platform/TThread.h"
#include "common/platform/WatchFolder.h"
#include "manager/ManagerSettings.h"

namespace vl {

class GetDataTh : public TThread {
 public:
  GetDataTh(std::string managerFolder, SettingsStore& store, std::function<void()> onLoaded = {});
  ~GetDataTh() override;

  // One complete load; also called by the thread at start and for every write of `data`.
  void LoadManagerSettings();

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  // The call-accounting import, the telephony intake and retention follow the settings here.
  void ControlWorkers(const ManagerSettings& settings);

  std::string managerFolder_;
  SettingsStore& store_;
  std::function<void()> onLoaded_;
  SettingsKey key_;
  Mutex loadMutex_;  // one load at a time
  std::unique_ptr<WatchFolder> watch_;
};

}  // namespace vl
