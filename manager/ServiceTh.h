// The intake watcher: every rename in TempData is a finished recording; it looks up the line's
// name in the device file of the recording's family and hands the recording to the movers.
// At start, and whenever the watch lost changes, it takes in every finished recording it finds
// (renames made while VLManager was not running are never reported).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/TThread.h"
#include "common/platform/WatchFolder.h"
#include "manager/MoveFile.h"

namespace vl {

// The mover's job for a renamed file of TempData, or nullopt when it is not a recording of a
// device in the device files (the recording then stays where it is).
std::optional<MoveJob> JobForRenamedFile(const std::string& managerFolder, std::string_view name);

class ServiceTh : public TThread {
 public:
  using Sink = std::function<void(MoveJob)>;
  // onStart runs on the thread before the first scan (recovery of interrupted intakes).
  ServiceTh(std::string managerFolder, Sink sink, std::function<void()> onStart = {});
  ~ServiceTh() override;

  // Hands every finished recording of TempData to the sink.
  void ScanTempData();

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  void Handle(const WatchRecord& record);

  std::string managerFolder_;
  std::string tempData_;
  Sink sink_;
  std::function<void()> onStart_;
  std::unique_ptr<WatchFolder> watch_;  // made before the thread starts, so no rename is missed
};

}  // namespace vl
