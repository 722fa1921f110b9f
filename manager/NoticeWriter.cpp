#include "manager/NoticeWriter.h"

#include <chrono>
#include <filesystem>

#include "common/Names.h"
#include "common/NewRecordNotice.h"
#include "common/platform/Clock.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/NamedMutex.h"
#include "manager/ManagerLog.h"

namespace vl {

bool NoticeWriter::Write(const std::string& notice, std::string* name) {
  return Place([&](const std::string& path) { return WriteExchangeFile(path, notice); }, name);
}

bool NoticeWriter::Publish(const std::string& stagedPath, std::string* name) {
  return Place([&](const std::string& path) { return RenameNoReplace(stagedPath, path); }, name);
}

bool NoticeWriter::Place(const std::function<std::error_code(const std::string&)>& put, std::string* name) {
  std::chrono::milliseconds giveUp{0};
  for (bool first = true;; first = false) {
    {
      MutexLock local(mutex_);
      NamedMutex lock(names::kNoticeLock);
      while (!lock.TryLock(std::chrono::milliseconds(5000))) {
        if (lock.Error() != std::errc::timed_out) {
          LogManager("cannot take the notice lock: " + lock.Error().message());
          return false;
        }
      }
      std::error_code exists;
      for (int tries = 0; tries < kNoticeNames; ++tries) {
        const int counter = NextNoticeCounter(counter_);
        const std::string path = tempData_ + "/" + NoticeFileName(counter);
        if (std::filesystem::exists(path, exists)) {
          counter_ = counter;
          continue;
        }
        counter_ = counter;
        std::error_code ec = put(path);
        lock.Unlock();
        if (ec) LogManager("cannot write " + path + ": " + ec.message());
        if (name) *name = NoticeFileName(counter_);
        full_ = false;
        return !ec;
      }
      // A ring already found full is not waited on again: with no reader at all, every intake
      // would hold its mover for the whole wait.
      if (full_) return false;
      if (first) giveUp = clock_.Now() + fullRingWait_;
      if (clock_.Now() >= giveUp) {
        LogManager("every notice name is waiting for its reader; new notices wait");
        full_ = true;
        return false;
      }
    }
    // The reader needs the lock to make room.
    clock_.SleepFor(std::chrono::milliseconds(20));
  }
}

}  // namespace vl
