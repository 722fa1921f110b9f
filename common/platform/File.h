// Files by descriptor and the folders that hold them: opened for one purpose, read and written
// whole or at a position, synced and closed, each failure an error_code. Interrupted calls are
// resumed, so a short read means the end of the file and a write moves every byte or fails.
// Steps whose order must survive a crash (links, cuts, syncs of folders): DurableFile.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "common/platform/UniqueFd.h"

namespace vl {

// Permission bits of a new file or folder (0660).
using FileMode = unsigned;

enum class FileAccess {
  Read,       // an existing file, read only
  Update,     // an existing file, read and written in place; never created, never truncated
  Append,     // every write lands at the end; created when missing
  Create,     // written from the start; created, or emptied when it exists
  CreateNew,  // written from the start; file_exists when the name is taken
};

// How an open treats the name's last step and a file that may never give bytes.
struct FileOpenOptions {
  FileMode mode = 0660;      // that of a file the open creates, less the umask
  bool followLinks = true;   // false: a symbolic link fails the open (too_many_symbolic_link_levels)
  bool nonBlocking = false;  // a FIFO or device under the name hangs neither the open nor a read
};

// Advisory locks on whole files, between the programs that take them.
enum class FileLock { Shared, Exclusive };

struct FileStatus {
  std::uint64_t size = 0;
  bool regular = false;  // a plain file, not a folder, device or pipe
};

class File {
 public:
  File() = default;
  // `mode` is that of a file the open creates, less the umask.
  static File Open(const std::filesystem::path& path, FileAccess access, std::error_code& error,
                   FileMode mode = 0660);
  static File Open(const std::filesystem::path& path, FileAccess access, std::error_code& error,
                   const FileOpenOptions& options);

  bool IsOpen() const { return static_cast<bool>(fd_); }
  explicit operator bool() const { return IsOpen(); }

  // Up to `size` bytes from the current position; `got` falls short only at the end of the file.
  std::error_code Read(void* data, std::size_t size, std::size_t& got);
  // The same at `position`, leaving the current position alone.
  std::error_code ReadAt(std::uint64_t position, void* data, std::size_t size, std::size_t& got) const;
  // Exactly `size` bytes at `position`; a file that ends first is an error (io_error).
  std::error_code ReadExactAt(std::uint64_t position, void* data, std::size_t size) const;

  // Every byte at the current position (the end, for Append), or an error.
  std::error_code Write(std::string_view bytes);
  std::error_code Write(std::span<const std::uint8_t> bytes) { return Write(AsText(bytes)); }
  std::error_code WriteAt(std::uint64_t position, std::string_view bytes);
  std::error_code WriteAt(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    return WriteAt(position, AsText(bytes));
  }

  std::error_code SeekToEnd();
  // Held until the file closes. Refused at once (resource_unavailable_try_again) while another
  // open of the file holds a lock that conflicts.
  std::error_code TryLock(FileLock kind);
  std::error_code Status(FileStatus& status) const;
  // Exactly `mode`, whatever the umask.
  std::error_code SetMode(FileMode mode);
  // The bytes written so far survive a power cut.
  std::error_code Sync();
  // Closes now; a failing close may report a write that was lost.
  std::error_code Close();

 private:
  explicit File(UniqueFd fd) : fd_(std::move(fd)) {}
  static std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  UniqueFd fd_;
};

// Creates `folder` (its parent must exist) with `mode` less the umask; a folder that is already
// there is no error, anything else of that name is (not_a_directory).
std::error_code MakeFolder(const std::filesystem::path& folder, FileMode mode);

}  // namespace vl
