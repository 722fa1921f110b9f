// New-record notices play0..play89 in TempData, under the lock "muaddtofile" that VLHttp
// takes to read and delete them.
#pragma once

#include <chrono>
#include <functional>
#include <system_error>
#include <string>

#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"

namespace vl {

class NoticeWriter {
 public:
  // fullRingWait: how long a notice waits for the reader to free a name when all 90 are taken.
  explicit NoticeWriter(std::string tempData, std::chrono::milliseconds fullRingWait = std::chrono::seconds(2),
                        Clock& clock = SystemClock::Instance())
      : tempData_(std::move(tempData)), fullRingWait_(fullRingWait), clock_(clock) {}

  // Writes the 260 bytes under the next free name of the ring. Names still waiting for the
  // reader are skipped, and an unread notice is never overwritten: with every name taken it
  // waits for the reader a while, then gives up (false; the caller tries again later). Once it
  // has given up, later notices give up at once until the reader frees a name.
  // False also when it could not be written; the name used is in *name.
  bool Write(const std::string& notice, std::string* name = nullptr);

  // The same for a notice already written whole to stagedPath (on TempData's file system):
  // it is moved to the next free name; the staged file is gone only once that succeeded.
  bool Publish(const std::string& stagedPath, std::string* name = nullptr);

 private:
  bool Place(const std::function<std::error_code(const std::string&)>& put, std::string* name);

  std::string tempData_;
  std::chrono::milliseconds fullRingWait_;
  Clock& clock_;
  Mutex mutex_;
  int counter_ GUARDED_BY(mutex_) = 0;  // and under the named lock across programs
  bool full_ GUARDED_BY(mutex_) = false;  // the last try found every name taken (logged once)
};

}  // namespace vl
