#include "console/core/ServerClient.h"

#include <cstdlib>
#include <cstring>

#include "common/ConsoleField.h"
#include "common/Names.h"

namespace vl::console {
namespace {

// 0 is accepted for the push port only: any free port (tests read the one taken).
std::uint16_t PortFromEnv(const char* name, unsigned fallback, bool allowAny) {
  const char* text = std::getenv(name);
  if (text == nullptr) return static_cast<std::uint16_t>(fallback);
  auto value = ParseFieldNumber(text);
  if (!value || *value < (allowAny ? 0 : 1) || *value > 65535) return static_cast<std::uint16_t>(fallback);
  return static_cast<std::uint16_t>(*value);
}

}  // namespace

std::uint16_t ServerPort() { return PortFromEnv(names::kServerPortEnv, names::kServerPort, false); }
std::uint16_t PushPort() { return PortFromEnv(names::kPushPortEnv, names::kPushPort, true); }

RequestConnection::RequestConnection(std::string_view host, std::uint16_t port,
                                     std::chrono::milliseconds timeout, const SocketCancel* cancel) {
  stream_.WatchCancel(cancel);
  if (auto ec = stream_.Connect(host, port, timeout))
    throw ConnectionError("cannot connect to " + std::string(host) + ":" + std::to_string(port) +
                          ": " + ec.message());
  stream_.SetReadTimeout(timeout);
  stream_.SetWriteTimeout(timeout);
}

void RequestConnection::ReadExact(char* out, std::size_t n) {
  if (auto ec = stream_.ReadExact(out, n)) throw ConnectionError("read failed: " + ec.message());
}

void RequestConnection::WriteAll(const char* bytes, std::size_t n) {
  if (auto ec = stream_.SendAll(std::string_view(bytes, n)))
    throw ConnectionError("write failed: " + ec.message());
}

void SendRequest(std::string_view host, std::string_view bytes, std::chrono::milliseconds timeout,
                 const SocketCancel* cancel) {
  RequestConnection connection(host, ServerPort(), timeout, cancel);
  connection.WriteAll(bytes.data(), bytes.size());
}

std::string SendRequestForAnswer(std::string_view host, std::string_view bytes,
                                 std::size_t answerSize, std::chrono::milliseconds timeout,
                                 const SocketCancel* cancel) {
  RequestConnection connection(host, ServerPort(), timeout, cancel);
  connection.WriteAll(bytes.data(), bytes.size());
  std::string answer(answerSize, '\0');
  if (answerSize > 0) connection.ReadExact(answer.data(), answerSize);
  return answer;
}

void ByteFieldSource::ReadExact(char* out, std::size_t n) {
  if (n > Remaining())
    throw ConnectionError("cut short: " + std::to_string(Remaining()) + " of " +
                          std::to_string(n) + " bytes left");
  std::memcpy(out, bytes_.data() + offset_, n);
  offset_ += n;
}

}  // namespace vl::console
