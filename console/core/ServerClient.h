// One request on its own TCP connection to the server's port: connect, write, read the
// answer with the request's time-out, close. Failures throw ConnectionError with a text
// fit for the operator's message box.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/FieldConnection.h"
#include "common/platform/Socket.h"

namespace vl::console {

// The server's request port and the console's push port: the defaults, or the
// environment's overrides (tests).
std::uint16_t ServerPort();
std::uint16_t PushPort();

// A connected request connection; its reads wait at most the given time-out each, and its
// connect, reads and writes end at once when `cancel` (if any) fires.
class RequestConnection final : public FieldConnection {
 public:
  RequestConnection(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout,
                    const SocketCancel* cancel = nullptr);
  void ReadExact(char* out, std::size_t n) override;
  void WriteAll(const char* bytes, std::size_t n) override;
  // The dotted IPv4 address the connection reached.
  const std::string& PeerAddress() const { return stream_.PeerAddress(); }
  void Close() { stream_.Close(); }

 private:
  TcpStream stream_;
};

// Sends bytes and closes; nothing is read.
void SendRequest(std::string_view host, std::string_view bytes, std::chrono::milliseconds timeout,
                 const SocketCancel* cancel = nullptr);

// Sends bytes, reads exactly answerSize raw bytes, closes.
std::string SendRequestForAnswer(std::string_view host, std::string_view bytes,
                                 std::size_t answerSize, std::chrono::milliseconds timeout,
                                 const SocketCancel* cancel = nullptr);

// A finished byte string read as a connection: the parsers of the console read their
// fixtures and buffered replies through it. Reading past the end throws ConnectionError.
class ByteFieldSource final : public FieldConnection {
 public:
  explicit ByteFieldSource(std::string bytes) : bytes_(std::move(bytes)) {}
  void ReadExact(char* out, std::size_t n) override;
  void WriteAll(const char*, std::size_t) override {}
  std::size_t Remaining() const { return bytes_.size() - offset_; }

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

}  // namespace vl::console
