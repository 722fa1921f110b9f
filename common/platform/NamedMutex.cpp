#include "common/platform/NamedMutex.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "common/Names.h"
#include "common/platform/RootPath.h"

namespace vl {
namespace {

// Names are used as file names: bytes that could leave the folder or hide the file are written
// as %XX, which keeps distinct names distinct.
std::string LockFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '-' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + ".lock";
}

}  // namespace

std::filesystem::path LockFolder() {
  if (const char* env = getenv(names::kLockFolderEnv); env && *env) return env;
  return RootPath(names::kLockFolder);
}

NamedMutex::NamedMutex(std::string_view name) : NamedMutex(name, LockFolder()) {}

NamedMutex::NamedMutex(std::string_view name, std::filesystem::path folder)
    : folder_(std::move(folder)), file_(folder_ / LockFileName(name)) {}

NamedMutex::~NamedMutex() {
  MutexLock lock(mutex_);
  if (fd_ >= 0) close(fd_);
}

int NamedMutex::OpenLockFile() {
  // Read access is enough for flock, so members of the group can lock files others created.
  int fd = open(file_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0660);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    if (std::filesystem::create_directories(folder_, ec)) chmod(folder_.c_str(), 0770);
    fd = open(file_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0660);
  }
  if (fd < 0) {
    MutexLock lock(mutex_);
    error_ = {errno, std::generic_category()};
  }
  return fd;
}

bool NamedMutex::Lock() {
  int fd = OpenLockFile();
  if (fd < 0) return false;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    MutexLock lock(mutex_);
    error_ = {errno, std::generic_category()};
    close(fd);
    return false;
  }
  MutexLock lock(mutex_);
  fd_ = fd;
  return true;
}

bool NamedMutex::TryLock(std::chrono::milliseconds timeout) {
  int fd = OpenLockFile();
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    int e = errno;
    if (e != EWOULDBLOCK && e != EINTR) {
      MutexLock lock(mutex_);
      error_ = {e, std::generic_category()};
      close(fd);
      return false;
    }
    if (e == EWOULDBLOCK && std::chrono::steady_clock::now() >= deadline) {
      MutexLock lock(mutex_);
      error_ = std::make_error_code(std::errc::timed_out);
      close(fd);
      return false;
    }
    if (e == EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  MutexLock lock(mutex_);
  fd_ = fd;
  return true;
}

void NamedMutex::Unlock() {
  int fd;
  {
    // Clear the holder before the lock is released: the next holder stores its own descriptor.
    MutexLock lock(mutex_);
    fd = fd_;
    fd_ = -1;
  }
  if (fd >= 0) close(fd);
}

std::error_code NamedMutex::Error() const {
  MutexLock lock(mutex_);
  return error_;
}

}  // namespace vl
