#include "common/platform/Poller.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace vl {
namespace {

constexpr std::uint64_t kWakeKey = ~std::uint64_t{0};

std::error_code Errno() { return {errno, std::generic_category()}; }

}  // namespace

Poller::Poller() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ >= 0 && wake_ >= 0) Add(wake_, kWakeKey);
}

Poller::~Poller() {
  if (epoll_ >= 0) close(epoll_);
  if (wake_ >= 0) close(wake_);
}

std::error_code Poller::Add(int fd, std::uint64_t key) {
  epoll_event e{};
  e.events = EPOLLIN | EPOLLRDHUP;
  e.data.u64 = key;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) != 0) return Errno();
  return {};
}

void Poller::Remove(int fd) { epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr); }

std::error_code Poller::Wait(std::chrono::milliseconds timeout, std::vector<std::uint64_t>& ready, bool& woken) {
  ready.clear();
  woken = false;
  epoll_event events[256];
  const int wait = timeout.count() < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeout.count(), 1 << 30));
  int n = epoll_wait(epoll_, events, 256, wait);
  if (n < 0) return errno == EINTR ? std::error_code() : Errno();
  for (int i = 0; i < n; ++i) {
    if (events[i].data.u64 != kWakeKey) {
      ready.push_back(events[i].data.u64);
      continue;
    }
    std::uint64_t count = 0;
    ssize_t ignored = read(wake_, &count, sizeof count);
    (void)ignored;
    woken = true;
  }
  return {};
}

void Poller::Wake() {
  std::uint64_t one = 1;
  ssize_t ignored = write(wake_, &one, sizeof one);
  (void)ignored;
}

std::size_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  // Enough for any number of consoles; beyond it the kernel's tables, not ours, grow.
  const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
  if (limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20 : static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace vl
