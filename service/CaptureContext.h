// What every capture thread gets from the main form when it is started: the folders, the
// call-data mode, the log, the rename workers, the clock, the values its family shares and the
// form's network devices.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "common/platform/Clock.h"
#include "service/CaptureShared.h"
#include "service/QmsFrameSink.h"
#include "service/RenFileThread.h"

namespace vl {

class NetworkDevices;

struct CaptureContext {
  std::filesystem::path managerFolder;
  std::filesystem::path serverFolder;
  std::filesystem::path serviceFolder;
  int syncMode = 0;
  LogSink log;                        // (who, message) into VLService.log
  RenameWorkers* renamer = nullptr;   // finishes recordings (mark '0')
  Clock* clock = &SystemClock::Instance();
  // One set per process, shared by every copy of the form's context.
  std::shared_ptr<CaptureShared> shared = std::make_shared<CaptureShared>();
  NetworkDevices* net = nullptr;      // the form's; null where no network device can be registered
  // What a QMS thread hands its frames to; null: they are cut out and dropped.
  QmsFrameSinkFactory qmsFrames;
  // Test hook: a folder where each QMS thread also appends every frame it hands on, to the file
  // named by its serial, each frame as its 16-bit little-endian length and its bytes.
  std::filesystem::path TEST_qmsFrameLog;
};

}  // namespace vl
