#include "common/platform/Socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace vl {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

class SocketCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "socket"; }
  std::string message(int e) const override {
    switch (static_cast<SocketErrc>(e)) {
      case SocketErrc::closed: return "connection closed by peer";
      case SocketErrc::unresolved: return "the host name could not be resolved";
    }
    return "socket error";
  }
};

std::error_code Errno(int e = errno) { return {e, std::generic_category()}; }

// Waits until fd is ready for events, or wake (when open) is signalled, or timeout (zero: none).
std::error_code Wait(int fd, short events, milliseconds timeout, int wake = -1) {
  const auto deadline = Steady::now() + timeout;
  for (;;) {
    int wait = -1;
    if (timeout > milliseconds::zero()) {
      auto left = std::chrono::ceil<milliseconds>(deadline - Steady::now());
      wait = left > milliseconds::zero() ? static_cast<int>(std::min<milliseconds::rep>(left.count(), 1 << 30)) : 0;
    }
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    int n = poll(fds, wake >= 0 ? 2 : 1, wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    if (wake >= 0 && fds[1].revents) return std::make_error_code(std::errc::operation_canceled);
    if (n > 0) return {};  // ready, or an error the next call reports
    if (timeout > milliseconds::zero()) return std::make_error_code(std::errc::timed_out);
  }
}

std::error_code Resolve(std::string_view host, uint16_t port, bool anyWhenEmpty, sockaddr_in& out) {
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  std::string text(host);
  if (text.empty()) {
    if (!anyWhenEmpty) return std::make_error_code(std::errc::invalid_argument);
    out.sin_addr.s_addr = htonl(INADDR_ANY);
    return {};
  }
  if (inet_pton(AF_INET, text.c_str(), &out.sin_addr) == 1) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Not "no route to host": the name never became an address.
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found) return SocketErrc::unresolved;
  out.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return {};
}

Endpoint ToEndpoint(const sockaddr_in& addr) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  return {text, ntohs(addr.sin_port)};
}

uint16_t LocalPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

// A socket bound to address:port, with its wake-up eventfd.
std::error_code OpenBound(int type, std::string_view address, uint16_t port, int& fd, int& wake) {
  sockaddr_in addr;
  if (auto ec = Resolve(address, port, true, addr)) return ec;
  fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Errno();
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return Errno();
  wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) return Errno();
  return {};
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void Signal(int wake) {
  if (wake < 0) return;
  uint64_t one = 1;
  ssize_t ignored = write(wake, &one, sizeof one);
  (void)ignored;
}

}  // namespace

const std::error_category& SocketCategory() {
  static const SocketCategoryImpl category;
  return category;
}

std::error_code make_error_code(SocketErrc e) { return {static_cast<int>(e), SocketCategory()}; }

// ---- SocketCancel

SocketCancel::SocketCancel() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SocketCancel::~SocketCancel() { CloseFd(fd_); }

void SocketCancel::Cancel() { Signal(fd_); }

bool SocketCancel::Cancelled() const {
  pollfd fds{fd_, POLLIN, 0};
  return fd_ >= 0 && poll(&fds, 1, 0) > 0;
}

// ---- TcpStream

TcpStream::TcpStream(int fd) : fd_(fd) {
  if (fd_ < 0) return;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0 && addr.sin_family == AF_INET)
    peer_ = ToEndpoint(addr);
}

TcpStream::~TcpStream() { Close(); }

TcpStream::TcpStream(TcpStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      peer_(std::move(other.peer_)),
      readTimeout_(other.readTimeout_),
      writeTimeout_(other.writeTimeout_),
      cancel_(other.cancel_) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    peer_ = std::move(other.peer_);
    readTimeout_ = other.readTimeout_;
    writeTimeout_ = other.writeTimeout_;
    cancel_ = other.cancel_;
  }
  return *this;
}

std::error_code TcpStream::Connect(std::string_view host, uint16_t port, milliseconds timeout) {
  Close();
  if (cancel_ && cancel_->Cancelled()) return std::make_error_code(std::errc::operation_canceled);
  sockaddr_in addr;
  if (auto ec = Resolve(host, port, false, addr)) return ec;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Errno();
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      auto ec = Errno();
      close(fd);
      return ec;
    }
    auto ec = Wait(fd, POLLOUT, timeout, CancelFd());
    int error = 0;
    socklen_t len = sizeof error;
    if (!ec && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (!ec && error) ec = Errno(error);
    if (ec) {
      close(fd);
      return ec;
    }
  }
  fd_ = fd;
  peer_ = ToEndpoint(addr);
  return {};
}

std::error_code TcpStream::SendAll(std::string_view bytes) {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  while (!bytes.empty()) {
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Errno();
    if (auto ec = Wait(fd_, POLLOUT, writeTimeout_, CancelFd())) return ec;
  }
  return {};
}

std::error_code TcpStream::ReadSome(void* data, std::size_t capacity, std::size_t& received) {
  received = 0;
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  if (capacity == 0) return {};
  for (;;) {
    ssize_t n = recv(fd_, data, capacity, 0);
    if (n > 0) {
      received = static_cast<size_t>(n);
      return {};
    }
    if (n == 0) return SocketErrc::closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Errno();
    if (auto ec = Wait(fd_, POLLIN, readTimeout_, CancelFd())) return ec;
  }
}

std::error_code TcpStream::ReadNow(void* data, std::size_t capacity, std::size_t& received) {
  received = 0;
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  if (capacity == 0) return {};
  for (;;) {
    ssize_t n = recv(fd_, data, capacity, MSG_DONTWAIT);
    if (n > 0) {
      received = static_cast<size_t>(n);
      return {};
    }
    if (n == 0) return SocketErrc::closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::make_error_code(std::errc::operation_would_block);
    return Errno();
  }
}

std::error_code TcpStream::SendNow(std::string_view bytes, std::size_t& sent) {
  sent = 0;
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  while (sent < bytes.size()) {
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return Errno();
  }
  return {};
}

std::error_code TcpStream::ReadExact(void* data, std::size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    std::size_t got = 0;
    if (auto ec = ReadSome(p, size, got)) return ec;
    p += got;
    size -= got;
  }
  return {};
}

bool TcpStream::PeerGone() const {
  pollfd p{fd_, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) return true;
  char byte;
  ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

bool TcpStream::HungUp() const {
  pollfd p{fd_, POLLIN | POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) && !(p.revents & POLLERR);
}

void TcpStream::Shutdown() { ShutdownSocket(fd_); }

void ShutdownSocket(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TcpStream::Close() {
  CloseFd(fd_);
  peer_ = {};
}

// ---- TcpListener

TcpListener::~TcpListener() { Close(); }

std::error_code TcpListener::Listen(std::string_view address, uint16_t port, int backlog) {
  Close();
  auto ec = OpenBound(SOCK_STREAM, address, port, fd_, wake_);
  if (!ec && listen(fd_, backlog) != 0) ec = Errno();
  if (ec) {
    Close();
    return ec;
  }
  port_ = LocalPort(fd_);
  return {};
}

std::error_code TcpListener::Accept(TcpStream& client, milliseconds timeout) {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  const auto deadline = Steady::now() + timeout;
  for (;;) {
    int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      client = TcpStream(fd);
      return {};
    }
    // A connection that went away before we took it is not the listener's failure.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) return Errno();
    milliseconds left{0};
    if (timeout > milliseconds::zero()) {
      left = std::chrono::ceil<milliseconds>(deadline - Steady::now());
      if (left <= milliseconds::zero()) return std::make_error_code(std::errc::timed_out);
    }
    if (auto ec = Wait(fd_, POLLIN, left, wake_)) return ec;
  }
}

std::error_code TcpListener::AcceptNow(TcpStream& client) {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  for (;;) {
    int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      client = TcpStream(fd);
      return {};
    }
    // A connection that went away before we took it is not the listener's failure.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::make_error_code(std::errc::operation_would_block);
    if (errno == EMFILE || errno == ENFILE) return std::make_error_code(std::errc::too_many_files_open);
    return Errno();
  }
}

void TcpListener::Interrupt() { Signal(wake_); }

void TcpListener::Close() {
  CloseFd(fd_);
  CloseFd(wake_);
  port_ = 0;
}

// ---- UdpSocket

UdpSocket::~UdpSocket() { Close(); }

std::error_code UdpSocket::Bind(std::string_view address, uint16_t port) {
  Close();
  if (auto ec = OpenBound(SOCK_DGRAM, address, port, fd_, wake_)) {
    Close();
    return ec;
  }
  port_ = LocalPort(fd_);
  return {};
}

std::error_code UdpSocket::Open() {
  if (fd_ >= 0) return {};
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return Errno();
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) {
    auto ec = Errno();
    Close();
    return ec;
  }
  return {};
}

std::error_code UdpSocket::EnableBroadcast() {
  if (auto ec = Open()) return ec;
  int one = 1;
  if (setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) return Errno();
  return {};
}

std::error_code UdpSocket::SendTo(std::string_view bytes, std::string_view host, uint16_t port) {
  sockaddr_in addr;
  if (auto ec = Resolve(host, port, false, addr)) return ec;
  if (auto ec = Open()) return ec;
  for (;;) {
    ssize_t n = sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                       sizeof addr);
    if (n >= 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Errno();
    if (auto ec = Wait(fd_, POLLOUT, milliseconds{1000})) return ec;
  }
  port_ = LocalPort(fd_);
  return {};
}

std::error_code UdpSocket::ReceiveFrom(void* data, std::size_t capacity, std::size_t& received, Endpoint& from,
                                       milliseconds timeout) {
  received = 0;
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  const auto deadline = Steady::now() + timeout;
  for (;;) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ssize_t n = recvfrom(fd_, data, capacity, 0, reinterpret_cast<sockaddr*>(&addr), &len);
    if (n >= 0) {
      received = static_cast<size_t>(n);
      from = ToEndpoint(addr);
      return {};
    }
    // ECONNREFUSED: an ICMP answer to an earlier send; not this receive's failure.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNREFUSED) return Errno();
    milliseconds left{0};
    if (timeout > milliseconds::zero()) {
      left = std::chrono::ceil<milliseconds>(deadline - Steady::now());
      if (left <= milliseconds::zero()) return std::make_error_code(std::errc::timed_out);
    }
    if (auto ec = Wait(fd_, POLLIN, left, wake_)) return ec;
  }
}

void UdpSocket::Interrupt() { Signal(wake_); }

void UdpSocket::Close() {
  CloseFd(fd_);
  CloseFd(wake_);
  port_ = 0;
}

}  // namespace vl
