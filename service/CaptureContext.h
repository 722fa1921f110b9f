// What every capture thread gets from the main form when it is started: the folders, the
// call-data mode, the log, the rename workers and the clock.
#pragma once

#include <filesystem>
#include <string>

#include "common/platform/Clock.h"
#include "service/RenFileThread.h"

namespace vl {

struct CaptureContext {
  std::filesystem::path managerFolder;
  std::filesystem::path serverFolder;
  std::filesystem::path serviceFolder;
  int syncMode = 0;
  LogSink log;                        // (who, message) into VLService.log
  RenameWorkers* renamer = nullptr;   // finishes recordings (mark '0')
  Clock* clock = &SystemClock::Instance();
};

}  // namespace vl
