#include "tests/support/PortOwner.h"

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace vl::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kListenState = "0A";

// The socket inode of the listener on port, from the kernel's table; empty when none.
std::string ListenerInode(std::uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    const std::size_t colon = local.find(':');
    if (colon == std::string::npos || state != kListenState) continue;
    if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) return inode;
  }
  return {};
}

}  // namespace

fs::path ListeningProgram(std::uint16_t port) {
  const std::string inode = ListenerInode(port);
  if (inode.empty()) return {};
  const std::string socket = "socket:[" + inode + "]";
  // Processes come and go while we look: every step tolerates one that has just ended.
  std::error_code ec;
  for (fs::directory_iterator process("/proc", ec), end; !ec && process != end; process.increment(ec)) {
    const std::string pid = process->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (fs::directory_iterator fd(process->path() / "fd", fdError); !fdError && fd != end; fd.increment(fdError)) {
      std::error_code linkError;
      if (fs::read_symlink(fd->path(), linkError).string() != socket) continue;
      std::error_code exeError;
      return fs::read_symlink(process->path() / "exe", exeError);
    }
  }
  return {};
}

}  // namespace vl::test
