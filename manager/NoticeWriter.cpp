#include "manager/NoticeWriter.h"

#include <chrono>
#include <filesystem>

#include "common/Names.h"
#include "common/NewRecordNotice.h"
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
  MutexLock local(mutex_);
  NamedMutex lock(names::kNoticeLock);
  while (!lock.TryLock(std::chrono::milliseconds(5000))) {
    if (lock.Error() != std::errc::timed_out) {
      LogManager("cannot take the notice lock: " + lock.Error().message());
      return false;
    }
  }
  std::string path;
  int tries = 0;
  std::error_code exists;
  do {
    counter_ = NextNoticeCounter(counter_);
    path = tempData_ + "/" + NoticeFileName(counter_);
  } while (std::filesystem::exists(path, exists) && ++tries < kNoticeNames);
  if (tries == kNoticeNames) {
    LogManager("every notice name is waiting for its reader; " + NoticeFileName(counter_) + " is overwritten");
    std::filesystem::remove(path, exists);
  }
  std::error_code ec = put(path);
  lock.Unlock();
  if (ec) LogManager("cannot write " + path + ": " + ec.message());
  if (name) *name = NoticeFileName(counter_);
  return !ec;
}

}  // namespace vl
