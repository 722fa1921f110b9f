#include "common/SmallFile.h"

#include "common/platform/ExchangeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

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
  ExchangeFileOptions options;
  options.mode = mode;
  options.sync = true;
  if (std::error_code ec = WriteExchangeFile(path, bytes, options))
    return FormatError{"cannot write " + path + ": " + ec.message()};
  return {};
}

}  // namespace vl
