// A capture thread of one USB recorder, as the device reconcile keeps it: started for a serial,
// asked to end at stop (it then finishes its recordings), and seen to have ended by itself when
// its device failed.
#pragma once

#include <string>

#include "common/platform/TThread.h"
#include "common/platform/UsbBus.h"

namespace vl {

class CaptureThread : public TThread {
 public:
  explicit CaptureThread(std::string serial, Clock* clock = nullptr) : TThread(clock), serial_(std::move(serial)) {}
  const std::string& Serial() const { return serial_; }

 private:
  std::string serial_;
};

// Opens a device by serial with the settings of the QT, QB, QC and QCX families: read time-out
// 1000 ms, write 0, 8 data bits, 1 stop bit, no parity, 460800 baud. The driver's answers are
// not checked: a device that did not open fails the thread's first read.
UsbDevice OpenSerialDevice(UsbBus& bus, const std::string& serial);

}  // namespace vl
