// New-record notices play0..play89 in TempData, under the lock "muaddtofile" that VLHttp
// takes to read and delete them.
#pragma once

#include <mutex>
#include <string>

namespace vl {

class NoticeWriter {
 public:
  explicit NoticeWriter(std::string tempData) : tempData_(std::move(tempData)) {}

  // Writes the 260 bytes under the next free name of the ring (names still waiting for the
  // reader are skipped, so a notice never overwrites an unread one while a name is free).
  // False when it could not be written; the name used is in *name.
  bool Write(const std::string& notice, std::string* name = nullptr);

 private:
  std::string tempData_;
  std::mutex mutex_;
  int counter_ = 0;  // guarded by mutex_ (and the named lock across programs)
};

}  // namespace vl
