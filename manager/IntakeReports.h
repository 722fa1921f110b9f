// A recording that cannot be taken in yet is tried again and again; what went wrong is logged
// once per recording (each different reason once), not at every try.
#pragma once

#include <map>
#include <set>
#include <string>

#include "common/platform/Mutex.h"

namespace vl {

class IntakeReports {
 public:
  // Logs "<recording> - <message>" unless that message was logged for it before.
  void Report(const std::string& recording, const std::string& message);
  // The recording is stored or gone: its next trouble is news again.
  void Forget(const std::string& recording);

 private:
  Mutex mutex_;
  std::map<std::string, std::set<std::string>> reported_ GUARDED_BY(mutex_);
};

}  // namespace vl
