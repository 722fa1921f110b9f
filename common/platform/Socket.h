// IPv4 TCP and UDP sockets behind small RAII types. Every wait has a timeout (zero means no
// limit), failures come back as error codes (timed_out, connection_refused, ..., SocketErrc::closed
// when the peer ended the stream, SocketErrc::unresolved for a name that does not resolve), and
// nothing raises SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace vl {

enum class SocketErrc {
  closed = 1,      // the peer closed the connection
  unresolved = 2,  // a host name that the resolver does not know (or could not ask about)
};
const std::error_category& SocketCategory();
std::error_code make_error_code(SocketErrc e);

}  // namespace vl

template <>
struct std::is_error_code_enum<vl::SocketErrc> : std::true_type {};

namespace vl {

// An IPv4 address as dotted text, and a port.
struct Endpoint {
  std::string address;
  uint16_t port = 0;
};

// Ends, from any thread, every wait of the streams that watch it, and every later one
// (operation_canceled): a window that closes does not sit out a request's time-out.
class SocketCancel {
 public:
  SocketCancel();
  ~SocketCancel();
  SocketCancel(const SocketCancel&) = delete;
  SocketCancel& operator=(const SocketCancel&) = delete;

  void Cancel();
  bool Cancelled() const;

 private:
  friend class TcpStream;
  int fd_ = -1;  // an eventfd: readable once cancelled
};

class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(int fd);  // adopts a connected socket
  ~TcpStream();
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;

  // The connect, reads and writes that follow also end when `cancel` fires; it must outlive
  // them. Null watches nothing.
  void WatchCancel(const SocketCancel* cancel) { cancel_ = cancel; }

  // host: dotted IPv4 or a name. Closes any earlier connection first.
  std::error_code Connect(std::string_view host, uint16_t port, std::chrono::milliseconds timeout);

  // Longest wait for the peer to take or give bytes, per wait; zero means no limit.
  void SetReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }
  void SetWriteTimeout(std::chrono::milliseconds timeout) { writeTimeout_ = timeout; }

  std::error_code SendAll(std::string_view bytes);
  std::error_code SendAll(std::span<const uint8_t> bytes) {
    return SendAll(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // All size bytes, or an error (SocketErrc::closed when the stream ends first).
  std::error_code ReadExact(void* data, std::size_t size);
  // What has arrived, at least one byte, at most capacity.
  std::error_code ReadSome(void* data, std::size_t capacity, std::size_t& received);
  // Without waiting: what has arrived, at most capacity; operation_would_block when nothing
  // has, SocketErrc::closed once the peer has ended its side and everything was read.
  std::error_code ReadNow(void* data, std::size_t capacity, std::size_t& received);
  // Without waiting: as many bytes as the socket takes now (perhaps none); an error only
  // when the connection failed.
  std::error_code SendNow(std::string_view bytes, std::size_t& sent);

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const Endpoint& Peer() const { return peer_; }
  const std::string& PeerAddress() const { return peer_.address; }
  // Without waiting, on a stream the peer never writes on: the peer closed it, or it failed.
  bool PeerGone() const;
  // Without waiting: both directions have ended without an error, as Shutdown() on this side
  // (or on its descriptor, ShutdownSocket) ends them.
  bool HungUp() const;
  // Ends both directions; wakes a reader or writer blocked on another thread.
  void Shutdown();
  void Close();

 private:
  int fd_ = -1;
  Endpoint peer_;
  std::chrono::milliseconds readTimeout_{0};
  std::chrono::milliseconds writeTimeout_{0};
  const SocketCancel* cancel_ = nullptr;

  int CancelFd() const { return cancel_ ? cancel_->fd_ : -1; }
};

// TcpStream::Shutdown for a stream known by its descriptor (TcpStream::Fd), from any thread.
void ShutdownSocket(int fd);

class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // address: dotted IPv4, "" for every interface. port 0 takes a free port (see Port()).
  std::error_code Listen(std::string_view address, uint16_t port, int backlog = 128);
  uint16_t Port() const { return port_; }
  // Waits up to timeout (zero: no limit). operation_canceled once Interrupt() was called.
  std::error_code Accept(TcpStream& client, std::chrono::milliseconds timeout = {});
  // Without waiting: operation_would_block when no connection is waiting; too_many_files_open
  // when we are out of descriptors (the connection stays queued).
  std::error_code AcceptNow(TcpStream& client);
  // For a Poller: readable when a connection waits.
  int Fd() const { return fd_; }
  // From any thread, after Listen: ends the current and every later Accept.
  void Interrupt();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  int wake_ = -1;
  uint16_t port_ = 0;
};

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // address: dotted IPv4, "" for every interface; port 0 takes a free port.
  std::error_code Bind(std::string_view address, uint16_t port);
  std::error_code EnableBroadcast();
  uint16_t Port() const { return port_; }
  // Opens an unbound socket first when needed.
  std::error_code SendTo(std::string_view bytes, std::string_view host, uint16_t port);
  std::error_code SendTo(std::span<const uint8_t> bytes, std::string_view host, uint16_t port) {
    return SendTo(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), host, port);
  }
  // One datagram, cut to capacity. Waits up to timeout (zero: no limit); operation_canceled
  // once Interrupt() was called.
  std::error_code ReceiveFrom(void* data, std::size_t capacity, std::size_t& received, Endpoint& from,
                              std::chrono::milliseconds timeout);
  // From any thread, after Bind or SendTo: ends the current and every later ReceiveFrom.
  void Interrupt();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  std::error_code Open();

  int fd_ = -1;
  int wake_ = -1;
  uint16_t port_ = 0;
};

}  // namespace vl
