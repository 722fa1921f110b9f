#include "tests/support/SmallFileSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <vector>

namespace vl::test {

SmallFileSystem::SmallFileSystem(std::size_t bytes) {
  std::string options = "size=" + std::to_string(bytes) + ",mode=0770";
  if (mount("tmpfs", folder_.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = std::string("cannot mount a tmpfs (") + strerror(errno) + "): the test needs root";
  }
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) umount2(folder_.Path().c_str(), MNT_DETACH);
}

std::filesystem::path SmallFileSystem::Fill() const {
  std::filesystem::path filler = folder_.Path() / "filler";
  int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return filler;
  std::vector<char> block(4096, 'F');
  // Down to single bytes, so that not even a small write finds room.
  for (size_t size = block.size(); size > 0; size /= 2)
    while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  close(fd);
  return filler;
}

}  // namespace vl::test
