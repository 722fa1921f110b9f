#include "common/platform/ExchangeFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "common/platform/DurableFile.h"

namespace vl {
namespace {

std::error_code Errno(int e) { return {e, std::generic_category()}; }

// ".<name>.<pid>.<n>": unique among writers of this host, and skipped by watchers.
std::filesystem::path TemporaryName(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::string name = ".";
  name.append(path.filename().string()).append(".").append(std::to_string(getpid()));
  name.append(".").append(std::to_string(counter.fetch_add(1)));
  return path.parent_path() / name;
}

std::error_code WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

std::error_code WriteExchangeFile(const std::filesystem::path& path, std::string_view bytes,
                                  const ExchangeFileOptions& options) {
  if (path.filename().empty()) return Errno(EINVAL);
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TemporaryName(path);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.mode);
    if (fd < 0 && errno != EEXIST) return Errno(errno);
  }
  if (fd < 0) return Errno(EEXIST);

  std::error_code ec;
  if (fchmod(fd, options.mode) != 0) ec = Errno(errno);
  if (!ec) ec = WriteAll(fd, bytes);
  if (!ec && options.sync && fsync(fd) != 0) ec = Errno(errno);
  if (close(fd) != 0 && !ec) ec = Errno(errno);
  if (!ec) {
    if (options.noReplace) {
      ec = RenameNoReplace(temp, path);
    } else if (rename(temp.c_str(), path.c_str()) != 0) {
      ec = Errno(errno);
    }
  }
  if (ec) {
    unlink(temp.c_str());
    return ec;
  }
  if (options.sync) return SyncFolder(path.parent_path());
  return {};
}

std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EINVAL || errno == ENOSYS) return detail::RenameNoReplaceByLink(from, to);
  return Errno(errno);
}

namespace detail {

std::error_code RenameNoReplaceByLink(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (link(from.c_str(), to.c_str()) != 0) return Errno(errno);
  if (unlink(from.c_str()) != 0) return Errno(errno);
  return {};
}

}  // namespace detail
}  // namespace vl
