#include "common/platform/DiskSize.h"

#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>

namespace vl {
namespace {

// f_type of the network file systems (linux/magic.h and the file systems' own headers).
constexpr std::array<unsigned long, 9> kNetworkFileSystems = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFE534D42,  // SMB2
    0xFF534D42,  // CIFS
    0x564C,      // NCP
    0x65735546,  // FUSE (sshfs and the like)
    0x73757245,  // Coda
    0x5346414F,  // AFS
    0x01021997,  // 9P
};

}  // namespace

const SystemDiskSize& SystemDiskSize::Instance() {
  static const SystemDiskSize sizes;
  return sizes;
}

std::optional<std::uint64_t> SystemDiskSize::TotalBytes(const std::filesystem::path& folder) const {
  struct statvfs s {};
  if (statvfs(folder.c_str(), &s) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(s.f_blocks) * s.f_frsize;
}

bool IsOnNetworkShare(const std::filesystem::path& folder) {
  struct statfs s {};
  if (statfs(folder.c_str(), &s) != 0) return false;
  const auto type = static_cast<unsigned long>(s.f_type) & 0xFFFFFFFFul;
  return std::find(kNetworkFileSystems.begin(), kNetworkFileSystems.end(), type) != kNetworkFileSystems.end();
}

}  // namespace vl
