// The intake watcher: every rename in TempData is a finished recording; it looks up the line's
// name in the device file of the recording's family and hands the recording to the movers.
// At start, whenever the watch lost changes, and at every retry interval, it hands over every
// finished recording it finds and every intake or cut whose journal is still open: renames
// made while VLManager was not running are never reported, and a recording or row that failed
// (a full disk, say) is tried again without a restart. The movers take each name once at a time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/TThread.h"
#include "common/platform/WatchFolder.h"
#include "manager/IntakeReports.h"
#include "manager/MoveFile.h"

namespace vl {

// The mover's job for a renamed file of TempData, or nullopt when it is not a recording of a
// device in the device files (the recording then stays where it is).
std::optional<MoveJob> JobForRenamedFile(const std::string& managerFolder, std::string_view name);

class ServiceTh : public TThread {
 public:
  using Sink = std::function<void(MoveJob)>;
  // reports: where a recording that no device file names is reported (once).
  ServiceTh(std::string managerFolder, Sink sink, std::chrono::milliseconds retryInterval, IntakeReports& reports,
            Clock* clock = nullptr);
  ~ServiceTh() override;

  // Hands every finished recording of TempData and every open intake to the sink. Any thread.
  void ScanTempData();

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  void Handle(const WatchRecord& record);

  std::string managerFolder_;
  std::string tempData_;
  Sink sink_;
  std::chrono::milliseconds retryInterval_;
  IntakeReports& reports_;
  std::unique_ptr<WatchFolder> watch_;  // made before the thread starts, so no rename is missed
};

}  // namespace vl
