#include "manager/ManagerApp.h"

#include <algorithm>
#include <filesystem>

#include "common/Names.h"
#include "manager/ManagerLog.h"

namespace vl {

ManagerApp::ManagerApp(std::string managerFolder, std::string serviceFolder, std::size_t movers,
                       ManagerOptions options)
    : managerFolder_(std::move(managerFolder)),
      serviceFolder_(std::move(serviceFolder)),
      movers_(movers),
      options_(options),
      notices_(managerFolder_ + "/" + std::string(names::kTempData)) {
  context_.managerFolder = managerFolder_;
  context_.tempData = managerFolder_ + "/" + std::string(names::kTempData);
  context_.settings = &settings_;
  context_.tables = &tables_;
  context_.notices = &notices_;
  context_.records = &records_;
  context_.reports = &reports_;
  std::error_code ec;
  std::filesystem::create_directory(context_.tempData, ec);
}

ManagerApp::~ManagerApp() { Stop(); }

void ManagerApp::Start() {
  // Nothing runs yet: what a kill left of journal writes can go. The open journals themselves
  // are handed to the movers by the first scan, like the recordings.
  ClearIntakeLeftovers(context_.tempData);
  pool_ = std::make_unique<MoverPool>(std::max<std::size_t>(movers_, 1),
                                      [this](const MoveJob& job) { RunMoveFile(job, context_); });
  // Recordings passed over before the settings were there are taken in after each load.
  WorkerSetup workers;
  workers.serviceFolder = serviceFolder_;
  workers.tables = &tables_;
  workers.tariffPoll = options_.tariffPoll;
  getData_ = std::make_unique<GetDataTh>(
      managerFolder_, settings_,
      [this] {
        if (service_ && service_->Started()) service_->ScanTempData();
      },
      workers);
  getData_->LoadManagerSettings();
  service_ = std::make_unique<ServiceTh>(
      managerFolder_, [this](MoveJob job) { pool_->Enqueue(std::move(job)); }, options_.intakeRetry, reports_);
  ipNumbers_ = std::make_unique<IpNumberTh>(serviceFolder_, tables_);
  ipNumbers_->Resume();
  getData_->Resume();
  service_->Resume();
  LogManager("VLManager started");
}

void ManagerApp::Stop() {
  if (service_) service_->TerminateAndWait();
  if (getData_) {
    getData_->TerminateAndWait();
    getData_->StopWorkers();
  }
  if (ipNumbers_) ipNumbers_->TerminateAndWait();
  if (pool_) pool_->Stop();
}

}  // namespace vl
