// One table for the device families of the USB poll: which thread each family gets. A family
// whose thread is not there yet still gets its device-file record; the missing thread is logged.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "common/DeviceSerial.h"
#include "common/platform/UsbBus.h"
#include "service/CaptureContext.h"
#include "service/CaptureThread.h"

namespace vl {

using CaptureStarter = std::unique_ptr<CaptureThread> (*)(const CaptureContext& context, UsbBus& bus,
                                                           const std::string& serial);

struct CaptureFamily {
  DeviceFamily family;
  const char* name;
  CaptureStarter start;  // null: no capture thread for this family yet
};

std::span<const CaptureFamily> CaptureFamilies();
const CaptureFamily* FindCaptureFamily(DeviceFamily family);

}  // namespace vl
