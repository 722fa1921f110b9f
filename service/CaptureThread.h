// A capture thread of one USB recorder, as the device reconcile keeps it: started for a serial,
// asked to end at stop (it then finishes its recordings), and seen to have ended by itself when
// its device failed.
#pragma once

#include <string>

#include "common/platform/TThread.h"

namespace vl {

class CaptureThread : public TThread {
 public:
  explicit CaptureThread(std::string serial, Clock* clock = nullptr) : TThread(clock), serial_(std::move(serial)) {}
  const std::string& Serial() const { return serial_; }

 private:
  std::string serial_;
};

}  // namespace vl
