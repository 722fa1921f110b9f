// The telephony call-event intake: takes the call-event files of the telephony monitor and the
// call-data files (dch) of the digital-line recorders that land in the VLService folder, reads
// and deletes each, and keeps what they say for the movers: call events through the pairing of
// CtiCalls into the call table, line data straight into the line-data table, each with its line
// in DCh.log. Started by the first settings load, whatever the call-data mode, and runs until
// the program ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/platform/Clock.h"
#include "common/platform/TThread.h"
#include "common/platform/WatchFolder.h"
#include "manager/CallInfoTables.h"
#include "manager/CtiCalls.h"
#include "manager/ManagerSettings.h"

namespace vl {

class CtiTh : public TThread {
 public:
  // serviceFolder: where the files arrive; managerFolder: where VLCti.log and DCh.log go.
  CtiTh(std::string serviceFolder, std::string managerFolder, CallInfoTables& tables, const SettingsStore& settings,
        Clock& clock = SystemClock::Instance());
  ~CtiTh() override;

  // One file of the folder that was written; names of no interest change nothing. Runs on the
  // thread, or in tests on a thread that is not running.
  void HandleCtiFile(std::string_view name);

  const CtiCalls& Calls() const { return calls_; }

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  void HandleDchFile(const std::string& path, std::string_view name);
  void HandleEventFile(const std::string& path, std::string_view name);

  std::string serviceFolder_;
  std::string managerFolder_;
  CallInfoTables& tables_;
  Clock& clock_;
  CtiCalls calls_;
  std::unique_ptr<WatchFolder> watch_;  // made before the thread starts, so no file is missed
};

}  // namespace vl
