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

}  // namespace

ReplacingFile ReplacingFile::Create(const std::filesystem::path& target, const ExchangeFileOptions& options,
                                    std::error_code& error) {
  ReplacingFile file;
  if (target.filename().empty()) {
    error = Errno(EINVAL);
    return file;
  }
  std::filesystem::path temporary;
  File content;
  for (int attempt = 0; attempt < 100 && !content; ++attempt) {
    temporary = TemporaryName(target);
    content = File::Open(temporary, FileAccess::CreateNew, error, options.mode);
    if (!content && error != std::errc::file_exists) return file;
  }
  if (!content) return file;
  if (options.exactMode) {
    if ((error = content.SetMode(options.mode))) {
      content.Close();
      unlink(temporary.c_str());
      return file;
    }
  }
  file.target_ = target;
  file.temporary_ = std::move(temporary);
  file.options_ = options;
  file.content_ = std::move(content);
  return file;
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      options_(other.options_),
      content_(std::move(other.content_)) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, {});
    options_ = other.options_;
    content_ = std::move(other.content_);
  }
  return *this;
}

std::error_code ReplacingFile::Commit() {
  if (!IsOpen()) return Errno(EBADF);
  std::error_code ec;
  if (options_.sync) {
    // A writer that wrote by name has closed the content: sync what it left under that name.
    if (!content_) content_ = File::Open(temporary_, FileAccess::Read, ec);
    if (!ec) ec = content_.Sync();
  }
  if (std::error_code closed = content_.Close(); closed && !ec) ec = closed;
  if (!ec) {
    if (options_.noReplace) {
      ec = RenameNoReplace(temporary_, target_);
    } else if (rename(temporary_.c_str(), target_.c_str()) != 0) {
      ec = Errno(errno);
    }
  }
  if (ec) {
    Discard();
    return ec;
  }
  temporary_.clear();
  if (options_.sync) return SyncFolder(target_.parent_path());
  return {};
}

void ReplacingFile::Discard() {
  content_.Close();
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

std::error_code WriteExchangeFile(const std::filesystem::path& path, std::string_view bytes,
                                  const ExchangeFileOptions& options) {
  std::error_code ec;
  ReplacingFile file = ReplacingFile::Create(path, options, ec);
  if (ec) return ec;
  if ((ec = file.Content().Write(bytes))) return ec;
  return file.Commit();
}

ExchangeFileGroup::~ExchangeFileGroup() = default;

std::error_code ExchangeFileGroup::Add(const std::filesystem::path& path, std::string_view bytes,
                                       const ExchangeFileOptions& options) {
  std::error_code ec;
  ReplacingFile file = ReplacingFile::Create(path, options, ec);
  if (!ec) ec = file.Content().Write(bytes);
  if (ec) {
    files_.clear();
    return ec;
  }
  files_.push_back(std::move(file));
  return {};
}

std::error_code ExchangeFileGroup::Commit() {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (std::error_code ec = files_[i].Commit()) {
      // The one that failed kept its old content; the ones before it go again.
      for (std::size_t done = 0; done < i; ++done) unlink(files_[done].Target().c_str());
      files_.clear();
      return ec;
    }
  }
  files_.clear();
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
