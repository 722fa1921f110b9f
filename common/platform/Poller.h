// Readiness of many descriptors at once (epoll), for one thread that serves them all; Wake()
// interrupts its wait from any other thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <system_error>
#include <vector>

namespace vl {

class Poller {
 public:
  Poller();  // Valid() says whether the kernel gave us one
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  bool Valid() const { return epoll_ >= 0 && wake_ >= 0; }
  // Watches fd for bytes to read (an error or hang-up counts as readable: the read tells).
  std::error_code Add(int fd, std::uint64_t key);
  void Remove(int fd);
  // Waits up to timeout (negative: no limit) and lists the keys of the readable descriptors
  // in ready. woken is set when Wake() was called since the last wait.
  std::error_code Wait(std::chrono::milliseconds timeout, std::vector<std::uint64_t>& ready, bool& woken);
  void Wake();

 private:
  int epoll_ = -1;
  int wake_ = -1;
};

// Raises this process's limit of open descriptors to the most it may have and returns the
// limit now in force: a server that holds many waiting connections needs more than 1024.
std::size_t RaiseDescriptorLimit();

}  // namespace vl
