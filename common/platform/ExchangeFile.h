// Files that one program writes and another reads appear whole or not at all: written under a
// temporary name beginning with '.' in the same folder, then renamed into place (watchers skip
// '.' names and see the rename as the file's arrival).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/platform/File.h"

namespace vl {

struct ExchangeFileOptions {
  FileMode mode = 0660;    // 0600 for secrets
  bool exactMode = true;   // mode whatever the umask; false: less the umask, as any new file
  bool sync = false;       // fsync the file and its folder, for files that must survive a power cut
  bool noReplace = false;  // fail with file_exists when the target already exists
};

// Files that are one user's or one program's alone (`data`, `sql server.ini`, the console's own
// files), kept through a power cut.
inline constexpr ExchangeFileOptions kPrivateFile{.mode = 0600, .sync = true};

// A file written under a temporary name of its own (".<name>.<pid>.<n>", unique among the
// writers of this host) beside its target, and put in the target's place by Commit. Dropped,
// temporary and all, when it goes without a Commit.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  static ReplacingFile Create(const std::filesystem::path& target, const ExchangeFileOptions& options,
                              std::error_code& error);
  ~ReplacingFile() { Discard(); }
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;

  bool IsOpen() const { return !temporary_.empty(); }
  // The temporary, open for writing from its start.
  File& Content() { return content_; }
  // For writers that open files by name: close Content() first.
  const std::filesystem::path& TemporaryPath() const { return temporary_; }
  const std::filesystem::path& Target() const { return target_; }

  // Syncs when asked, closes and renames into place; on failure the temporary is removed and the
  // target keeps what it held.
  std::error_code Commit();
  void Discard();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  ExchangeFileOptions options_;
  File content_;
};

// The whole file at once. Returns an empty error_code on success. No partial file is ever
// visible under path, and no temporary file is left behind on failure.
std::error_code WriteExchangeFile(const std::filesystem::path& path, std::string_view bytes,
                                  const ExchangeFileOptions& options = {});
inline std::error_code WriteExchangeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                         const ExchangeFileOptions& options = {}) {
  return WriteExchangeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                           options);
}

// Files that appear together or not at all: Add writes each under its temporary name, Commit
// renames them in the order added. When a write or a rename fails, nothing of the group stays
// (files already renamed are removed again), and an uncommitted group leaves nothing behind.
class ExchangeFileGroup {
 public:
  ExchangeFileGroup() = default;
  ~ExchangeFileGroup();
  ExchangeFileGroup(const ExchangeFileGroup&) = delete;
  ExchangeFileGroup& operator=(const ExchangeFileGroup&) = delete;

  std::error_code Add(const std::filesystem::path& path, std::string_view bytes, const ExchangeFileOptions& options = {});
  std::error_code Commit();

 private:
  std::vector<ReplacingFile> files_;
};

// Renames from to to unless to exists (then file_exists), atomically. On file systems without
// renameat2(RENAME_NOREPLACE) it links and unlinks instead.
std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

namespace detail {
// The link-and-unlink fallback of RenameNoReplace, on its own so that it can be tested.
std::error_code RenameNoReplaceByLink(const std::filesystem::path& from, const std::filesystem::path& to);
}  // namespace detail

}  // namespace vl
