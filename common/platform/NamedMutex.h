// A mutex shared by every process of the system under one name ("mutexconv", ...): flock on a
// lock file per name in the lock folder. Each acquisition opens the file afresh, so the lock
// also excludes threads of one process (even when they share this object), and the kernel
// releases it when a holder dies.
//
// Not recursive: a thread that locks a name it already holds waits for itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/platform/Mutex.h"

namespace vl {

// $VOCALON_LOCK_DIR, or RootPath("locks").
std::filesystem::path LockFolder();

class NamedMutex {
 public:
  // The lock folder is read now and created (mode 0770) at the first lock when missing.
  explicit NamedMutex(std::string_view name);
  NamedMutex(std::string_view name, std::filesystem::path folder);
  ~NamedMutex();  // releases the lock when held
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Waits without limit. False only when the lock file cannot be opened (see Error()).
  bool Lock();
  // Waits up to timeout, trying every 10 ms; zero tries once. False on timeout or error.
  bool TryLock(std::chrono::milliseconds timeout);
  void Unlock();

  const std::filesystem::path& File() const { return file_; }
  // Why the last Lock/TryLock failed (timed_out on timeout).
  std::error_code Error() const;

 private:
  int OpenLockFile();

  std::filesystem::path folder_;
  std::filesystem::path file_;
  mutable Mutex mutex_;
  int fd_ GUARDED_BY(mutex_) = -1;  // the holder's descriptor
  std::error_code error_ GUARDED_BY(mutex_);
};

// Holds a NamedMutex for a scope. With a timeout, check OwnsLock().
class NamedMutexGuard {
 public:
  explicit NamedMutexGuard(NamedMutex& mutex) : mutex_(mutex), owns_(mutex.Lock()) {}
  NamedMutexGuard(NamedMutex& mutex, std::chrono::milliseconds timeout)
      : mutex_(mutex), owns_(mutex.TryLock(timeout)) {}
  ~NamedMutexGuard() {
    if (owns_) mutex_.Unlock();
  }
  NamedMutexGuard(const NamedMutexGuard&) = delete;
  NamedMutexGuard& operator=(const NamedMutexGuard&) = delete;

  bool OwnsLock() const { return owns_; }

 private:
  NamedMutex& mutex_;
  bool owns_;
};

}  // namespace vl
