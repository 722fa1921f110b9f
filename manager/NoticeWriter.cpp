#include "manager/NoticeWriter.h"

#include <unistd.h>

#include <chrono>

#include "common/Names.h"
#include "common/NewRecordNotice.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/NamedMutex.h"
#include "manager/ManagerLog.h"

namespace vl {

bool NoticeWriter::Write(const std::string& notice, std::string* name) {
  std::lock_guard local(mutex_);
  NamedMutex lock(names::kNoticeLock);
  while (!lock.TryLock(std::chrono::milliseconds(5000))) {
    if (lock.Error() != std::errc::timed_out) {
      LogManager("cannot take the notice lock: " + lock.Error().message());
      return false;
    }
  }
  std::string path;
  int tries = 0;
  do {
    counter_ = NextNoticeCounter(counter_);
    path = tempData_ + "/" + NoticeFileName(counter_);
  } while (access(path.c_str(), F_OK) == 0 && ++tries < kNoticeNames);
  if (tries == kNoticeNames) LogManager("every notice name is waiting for its reader; " + NoticeFileName(counter_) + " is overwritten");
  std::error_code ec = WriteExchangeFile(path, notice);
  lock.Unlock();
  if (ec) LogManager("cannot write " + path + ": " + ec.message());
  if (name) *name = NoticeFileName(counter_);
  return !ec;
}

}  // namespace vl
