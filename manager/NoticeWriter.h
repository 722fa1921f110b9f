// New-record notices play0..play89 in TempData, under the lock "muaddtofile" that VLHttp
// takes to read and delete them.
#pragma once

#include <functional>
#include <system_error>
#include <string>

#include "common/platform/Mutex.h"

namespace vl {

class NoticeWriter {
 public:
  explicit NoticeWriter(std::string tempData) : tempData_(std::move(tempData)) {}

  // Writes the 260 bytes under the next free name of the ring (names still waiting for the
  // reader are skipped, so a notice never overwrites an unread one while a name is free).
  // False when it could not be written; the name used is in *name.
  bool Write(const std::string& notice, std::string* name = nullptr);

  // The same for a notice already written whole to stagedPath (on TempData's file system):
  // it is moved to the next free name; the staged file is gone only once that succeeded.
  bool Publish(const std::string& stagedPath, std::string* name = nullptr);

 private:
  bool Place(const std::function<std::error_code(const std::string&)>& put, std::string* name);

  std::string tempData_;
  Mutex mutex_;
  int counter_ GUARDED_BY(mutex_) = 0;  // and under the named lock across programs
};

}  // namespace vl
