#include "common/platform/DurableFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/platform/UniqueFd.h"

namespace vl {
namespace {

std::error_code Errno(int e = errno) { return {e, std::generic_category()}; }

std::error_code WriteAllAt(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return {};
}

std::error_code SyncPath(const std::filesystem::path& path, int flags) {
  UniqueFd fd(open(path.c_str(), flags | O_CLOEXEC));
  if (!fd) return Errno();
  return fsync(fd.Get()) == 0 ? std::error_code{} : Errno();
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path, std::error_code* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (error) *error = Errno();
    return std::nullopt;
  }
  if (error) error->clear();
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size)};
}

std::error_code HardLink(const std::filesystem::path& from, const std::filesystem::path& to) {
  return link(from.c_str(), to.c_str()) == 0 ? std::error_code{} : Errno();
}

std::error_code CopyFileExclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
  UniqueFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return Errno();
  UniqueFd out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660));
  if (!out) return Errno();
  std::error_code ec;
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t n = read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ec = Errno();
    if (n <= 0) break;
    if ((ec = WriteAllAt(out.Get(), std::string_view(buffer, static_cast<size_t>(n)), at))) break;
    at += n;
  }
  if (!ec && fsync(out.Get()) != 0) ec = Errno();
  if (ec) unlink(to.c_str());
  return ec;
}

std::error_code WriteFileEnd(const std::filesystem::path& path, std::uint64_t size, std::string_view bytes) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) return Errno();
  if (ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) return Errno();
  if (std::error_code ec = WriteAllAt(fd.Get(), bytes, static_cast<off_t>(size))) return ec;
  return fsync(fd.Get()) == 0 ? std::error_code{} : Errno();
}

std::error_code TruncateFile(const std::filesystem::path& path, std::uint64_t size) {
  return truncate(path.c_str(), static_cast<off_t>(size)) == 0 ? std::error_code{} : Errno();
}

std::error_code SyncFile(const std::filesystem::path& path) { return SyncPath(path, O_RDONLY); }

std::error_code SyncFolder(const std::filesystem::path& folder) {
  return SyncPath(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
}

bool IsDiskFull(const std::error_code& error) {
  const bool errnoValue = error.category() == std::generic_category() || error.category() == std::system_category();
  return errnoValue && (error.value() == ENOSPC || error.value() == EDQUOT);
}

}  // namespace vl
