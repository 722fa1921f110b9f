// File operations whose order must survive a crash: hard links, exclusive copies, writes at an
// offset after cutting a file back, and syncs of files and of the folders that name them.
// Every call returns an empty error_code on success.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace vl {

// Which file a name stands for, and its size: two names are one file when device and inode
// agree.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  bool SameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// nullopt when the name does not exist (or cannot be looked at; then error says why).
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path, std::error_code* error = nullptr);

// A second name for from. cross_device_link when to is on another file system.
std::error_code HardLink(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies from into a new file to (created exclusively, mode 0660), synced. On failure nothing is
// left under to.
std::error_code CopyFileExclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// Cuts the file back to size bytes, writes bytes from there and syncs it: run again after a crash,
// it gives the same file.
std::error_code WriteFileEnd(const std::filesystem::path& path, std::uint64_t size, std::string_view bytes);

// Cuts the file back to size bytes.
std::error_code TruncateFile(const std::filesystem::path& path, std::uint64_t size);

std::error_code SyncFile(const std::filesystem::path& path);
// Syncs a folder, so that names made or removed in it survive a power cut.
std::error_code SyncFolder(const std::filesystem::path& folder);

// The error says the file system is full (ENOSPC, EDQUOT).
bool IsDiskFull(const std::error_code& error);

}  // namespace vl
