#include "common/platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vl {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

int FlagsOf(FileAccess access) {
  switch (access) {
    case FileAccess::Read: return O_RDONLY;
    case FileAccess::Update: return O_RDWR;
    case FileAccess::Append: return O_WRONLY | O_APPEND | O_CREAT;
    case FileAccess::Create: return O_WRONLY | O_CREAT | O_TRUNC;
    case FileAccess::CreateNew: return O_WRONLY | O_CREAT | O_EXCL;
  }
  return O_RDONLY;
}

}  // namespace

File File::Open(const std::filesystem::path& path, FileAccess access, std::error_code& error,
                FileMode mode) {
  return Open(path, access, error, FileOpenOptions{.mode = mode});
}

File File::Open(const std::filesystem::path& path, FileAccess access, std::error_code& error,
                const FileOpenOptions& options) {
  const int flags = FlagsOf(access) | O_CLOEXEC | (options.followLinks ? 0 : O_NOFOLLOW) |
                    (options.nonBlocking ? O_NONBLOCK : 0);
  int fd;
  do fd = ::open(path.c_str(), flags, static_cast<mode_t>(options.mode));
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = LastError();
    return File();
  }
  error.clear();
  return File(UniqueFd(fd));
}

std::error_code File::Read(void* data, std::size_t size, std::size_t& got) {
  got = 0;
  char* out = static_cast<char*>(data);
  while (got < size) {
    ssize_t n = ::read(fd_.Get(), out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code File::ReadAt(std::uint64_t position, void* data, std::size_t size, std::size_t& got) const {
  got = 0;
  char* out = static_cast<char*>(data);
  while (got < size) {
    ssize_t n = ::pread(fd_.Get(), out + got, size - got, static_cast<off_t>(position + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code File::ReadExactAt(std::uint64_t position, void* data, std::size_t size) const {
  std::size_t got = 0;
  if (std::error_code error = ReadAt(position, data, size, got)) return error;
  return got == size ? std::error_code{} : std::make_error_code(std::errc::io_error);
}

std::error_code File::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_.Get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code File::WriteAt(std::uint64_t position, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd_.Get(), bytes.data(), bytes.size(), static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    position += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::error_code File::SeekToEnd() {
  if (::lseek(fd_.Get(), 0, SEEK_END) < 0) return LastError();
  return {};
}

std::error_code File::TryLock(FileLock kind) {
  const int operation = (kind == FileLock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int result;
  do result = ::flock(fd_.Get(), operation);
  while (result != 0 && errno == EINTR);
  if (result == 0) return {};
  if (errno == EWOULDBLOCK) return std::make_error_code(std::errc::resource_unavailable_try_again);
  return LastError();
}

std::error_code File::Status(FileStatus& status) const {
  struct stat st {};
  if (::fstat(fd_.Get(), &st) != 0) return LastError();
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.regular = S_ISREG(st.st_mode);
  return {};
}

std::error_code File::SetMode(FileMode mode) {
  if (::fchmod(fd_.Get(), static_cast<mode_t>(mode)) != 0) return LastError();
  return {};
}

std::error_code File::Sync() {
  if (::fsync(fd_.Get()) != 0) return LastError();
  return {};
}

std::error_code File::Close() {
  if (!fd_) return {};
  return ::close(fd_.Release()) == 0 ? std::error_code{} : LastError();
}

std::error_code MakeFolder(const std::filesystem::path& folder, FileMode mode) {
  if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) return {};
  const std::error_code error = LastError();
  if (error != std::errc::file_exists) return error;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return LastError();
  return S_ISDIR(st.st_mode) ? std::error_code{} : std::make_error_code(std::errc::not_a_directory);
}

}  // namespace vl
