#include "common/FieldConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace vl {
namespace {

// On a non-blocking socket (as the platform's TcpStream makes them) "would block" means
// "not yet": wait for it, up to the owner's time-out for that direction (none: no limit).
// On a blocking socket it means that time-out has passed.
bool WaitedForSocket(int fd, short events, int timeoutOption) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || !(flags & O_NONBLOCK)) return false;
  timeval limit{};
  socklen_t size = sizeof limit;
  int ms = -1;
  if (::getsockopt(fd, SOL_SOCKET, timeoutOption, &limit, &size) == 0 &&
      (limit.tv_sec > 0 || limit.tv_usec > 0))
    ms = static_cast<int>(std::min<long long>(
        static_cast<long long>(limit.tv_sec) * 1000 + (limit.tv_usec + 999) / 1000, INT_MAX));
  pollfd p{fd, events, 0};
  int ready;
  do ready = ::poll(&p, 1, ms);
  while (ready < 0 && errno == EINTR);
  if (ready == 0) errno = ETIMEDOUT;
  return ready > 0;
}

}  // namespace

void FdFieldConnection::ReadExact(char* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd_, out + got, n - got, 0);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r == 0) {
      throw ConnectionError("connection closed after " + std::to_string(got) + " of " +
                            std::to_string(n) + " bytes");
    } else if (errno != EINTR && !WaitedForSocket(fd_, POLLIN, SO_RCVTIMEO)) {
      throw ConnectionError(std::string("read failed: ") + std::strerror(errno));
    }
  }
}

void FdFieldConnection::WriteAll(const char* bytes, std::size_t n) {
  std::size_t sent = 0;
  while (sent < n) {
    ssize_t r = ::send(fd_, bytes + sent, n - sent, MSG_NOSIGNAL);
    if (r >= 0) {
      sent += static_cast<std::size_t>(r);
    } else if (errno != EINTR && !WaitedForSocket(fd_, POLLOUT, SO_SNDTIMEO)) {
      throw ConnectionError(std::string("write failed: ") + std::strerror(errno));
    }
  }
}

}  // namespace vl
