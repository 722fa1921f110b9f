// VLManager as a whole: the shared state and its threads, in the order they start.
#pragma once

#include <memory>
#include <string>

#include "manager/CallInfoTables.h"
#include "manager/GetDataTh.h"
#include "manager/IntakeReports.h"
#include "manager/IpNumberTh.h"
#include "manager/ManagerOptions.h"
#include "manager/ManagerSettings.h"
#include "manager/MoveFile.h"
#include "manager/MoverPool.h"
#include "manager/NoticeWriter.h"
#include "manager/ServiceTh.h"

namespace vl {

class ManagerApp {
 public:
  ManagerApp(std::string managerFolder, std::string serviceFolder, std::size_t movers = 8,
             ManagerOptions options = ManagerOptions::FromEnvironment());
  ~ManagerApp();

  void Start();
  // Stops the watchers, lets every mover finish the recording it is on, and returns.
  void Stop();

  MoverPool& Movers() { return *pool_; }

 private:
  std::string managerFolder_;
  std::string serviceFolder_;
  std::size_t movers_;
  ManagerOptions options_;
  SettingsStore settings_;
  CallInfoTables tables_;
  NoticeWriter notices_;
  RecordsConnection records_;
  IntakeReports reports_;
  ManagerContext context_;
  std::unique_ptr<MoverPool> pool_;
  std::unique_ptr<GetDataTh> getData_;
  std::unique_ptr<ServiceTh> service_;
  std::unique_ptr<IpNumberTh> ipNumbers_;
};

}  // namespace vl
