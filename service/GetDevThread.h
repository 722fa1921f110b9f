// The device poll: one reconcile pass, then the poll interval, until the service stops.
#pragma once

#include <chrono>

#include "common/platform/TThread.h"

namespace vl {

class TForm1;

class GetDevThread : public TThread {
 public:
  GetDevThread(TForm1& form, std::chrono::milliseconds interval, Clock* clock)
      : TThread(clock), form_(form), interval_(interval) {}
  ~GetDevThread() override { TerminateAndWait(); }

 protected:
  void Execute() override;

 private:
  TForm1& form_;
  std::chrono::milliseconds interval_;
};

}  // namespace vl
