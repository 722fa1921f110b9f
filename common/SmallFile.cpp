#include "common/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace vl {
namespace {

std::string Describe(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

FormatResult<std::string> ReadSmallFile(const std::string& path, std::size_t maxSize) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return FormatError{Describe("cannot open", path, errno)};
  std::string bytes;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FormatError{Describe("cannot read", path, errno)};
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > maxSize)
      return FormatError{path + ": larger than " + std::to_string(maxSize) + " bytes"};
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

FormatResult<void> WriteFileByRename(const std::string& path, std::string_view bytes,
                                     mode_t mode) {
  std::string::size_type slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return FormatError{"no file name in " + path};

  std::string tmpl = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                     "." + name + ".XXXXXX";
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.get() < 0) return FormatError{Describe("cannot create a file in", dir, errno)};
  std::string tmpPath(tmp.data());

  auto fail = [&](const std::string& what) {
    int err = errno;
    ::unlink(tmpPath.c_str());
    return FormatError{Describe(what, tmpPath, err)};
  };
  if (::fchmod(fd.get(), mode) != 0) return fail("cannot set the mode of");
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail("cannot flush");
  if (::close(fd.release()) != 0) return fail("cannot close");
  if (::rename(tmpPath.c_str(), path.c_str()) != 0) return fail("cannot rename");

  // The rename itself is durable only once the folder is flushed; a failure here loses nothing.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  return {};
}

}  // namespace vl
