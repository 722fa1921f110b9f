// Files that one program writes and another reads appear whole or not at all: written under a
// temporary name beginning with '.' in the same folder, then renamed into place (watchers skip
// '.' names and see the rename as the file's arrival).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vl {

struct ExchangeFileOptions {
  mode_t mode = 0660;      // exact, whatever the umask; 0600 for secrets
  bool sync = false;       // fsync the file and its folder, for files that must survive a power cut
  bool noReplace = false;  // fail with file_exists when the target already exists
};

// Returns an empty error_code on success. No partial file is ever visible under path, and no
// temporary file is left behind on failure.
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
  void Discard();

  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files_;  // temporary, final
  bool sync_ = false;
};

// Renames from to to unless to exists (then file_exists), atomically. On file systems without
// renameat2(RENAME_NOREPLACE) it links and unlinks instead.
std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

namespace detail {
// The link-and-unlink fallback of RenameNoReplace, on its own so that it can be tested.
std::error_code RenameNoReplaceByLink(const std::filesystem::path& from, const std::filesystem::path& to);
}  // namespace detail

}  // namespace vl
