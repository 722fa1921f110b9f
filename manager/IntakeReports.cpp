#include "manager/IntakeReports.h"

#include "common/platform/Cp1251.h"
#include "manager/ManagerLog.h"

namespace vl {

void IntakeReports::Report(const std::string& recording, const std::string& message) {
  {
    MutexLock lock(mutex_);
    if (!reported_[recording].insert(message).second) return;
  }
  LogManager(Cp1251ToUtf8(recording) + " - " + message);
}

void IntakeReports::Forget(const std::string& recording) {
  MutexLock lock(mutex_);
  reported_.erase(recording);
}

}  // namespace vl
