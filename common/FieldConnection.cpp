#include "common/FieldConnection.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace vl {

void FdFieldConnection::ReadExact(char* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd_, out + got, n - got, 0);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r == 0) {
      throw ConnectionError("connection closed after " + std::to_string(got) + " of " +
                            std::to_string(n) + " bytes");
    } else if (errno != EINTR) {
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
    } else if (errno != EINTR) {
      throw ConnectionError(std::string("write failed: ") + std::strerror(errno));
    }
  }
}

}  // namespace vl
