// What the file system under a folder is: its total size (retention's limit is a share of it)
// and whether it is a network share (where folder watches see only what this machine writes).
// Behind an interface, so that tests give any size they need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vl {

class DiskSize {
 public:
  virtual ~DiskSize() = default;
  // Bytes of the file system that holds `folder`; nullopt when it cannot be told.
  virtual std::optional<std::uint64_t> TotalBytes(const std::filesystem::path& folder) const = 0;
};

class SystemDiskSize final : public DiskSize {
 public:
  static const SystemDiskSize& Instance();
  std::optional<std::uint64_t> TotalBytes(const std::filesystem::path& folder) const override;
};

// NFS, SMB/CIFS and the other network file systems; false when it cannot be told.
bool IsOnNetworkShare(const std::filesystem::path& folder);

}  // namespace vl
