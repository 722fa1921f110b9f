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

// The bytes under a fresh temporary name beside path; nothing is left on failure.
std::error_code WriteTemporary(const std::filesystem::path& path, std::string_view bytes,
                               const ExchangeFileOptions& options, std::filesystem::path& temp) {
  if (path.filename().empty()) return Errno(EINVAL);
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
  if (ec) unlink(temp.c_str());
  return ec;
}

}  // namespace

std::error_code WriteExchangeFile(const std::filesystem::path& path, std::string_view bytes,
                                  const ExchangeFileOptions& options) {
  std::filesystem::path temp;
  if (auto ec = WriteTemporary(path, bytes, options, temp)) return ec;
  std::error_code ec;
  if (options.noReplace) {
    ec = RenameNoReplace(temp, path);
  } else if (rename(temp.c_str(), path.c_str()) != 0) {
    ec = Errno(errno);
  }
  if (ec) {
    unlink(temp.c_str());
    return ec;
  }
  if (options.sync) return SyncFolder(path.parent_path());
  return {};
}

ExchangeFileGroup::~ExchangeFileGroup() { Discard(); }

void ExchangeFileGroup::Discard() {
  for (const auto& [temp, final] : files_) unlink(temp.c_str());
  files_.clear();
}

std::error_code ExchangeFileGroup::Add(const std::filesystem::path& path, std::string_view bytes,
                                       const ExchangeFileOptions& options) {
  std::filesystem::path temp;
  if (auto ec = WriteTemporary(path, bytes, options, temp)) {
    Discard();
    return ec;
  }
  sync_ = sync_ || options.sync;
  files_.emplace_back(std::move(temp), path);
  return {};
}

std::error_code ExchangeFileGroup::Commit() {
  std::error_code ec;
  std::size_t renamed = 0;
  for (; renamed < files_.size() && !ec; ++renamed)
    if (rename(files_[renamed].first.c_str(), files_[renamed].second.c_str()) != 0) ec = Errno(errno);
  if (ec) {
    // The one that failed is still under its temporary name; the ones before it go again.
    for (std::size_t i = 0; i + 1 < renamed; ++i) unlink(files_[i].second.c_str());
    Discard();
    return ec;
  }
  if (sync_)
    for (const auto& [temp, final] : files_)
      if (auto syncEc = SyncFolder(final.parent_path()); syncEc && !ec) ec = syncEc;
  files_.clear();
  return ec;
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
