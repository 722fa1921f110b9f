#include "common/platform/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace vl {

std::error_code ReadOnlyFile::Open(const std::filesystem::path& file) {
  fd_.Reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_) return {errno, std::generic_category()};
  struct stat st {};
  if (::fstat(fd_.Get(), &st) != 0) return {errno, std::generic_category()};
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  size_ = static_cast<std::uint64_t>(st.st_size);
  return {};
}

std::error_code ReadOnlyFile::ReadAt(std::uint64_t offset, std::size_t n, std::string& out) const {
  if (offset > size_ || n > size_ - offset) return std::make_error_code(std::errc::invalid_seek);
  out.resize(n);
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_.Get(), out.data() + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {errno, std::generic_category()};
    if (got == 0) return std::make_error_code(std::errc::invalid_seek);  // shrank since opening
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace vl
