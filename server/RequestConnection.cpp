#include "server/RequestConnection.h"

#include <algorithm>
#include <cstring>

namespace vl::server {
namespace {

// Runs begin and, however the wait ends, end.
class WaitScope {
 public:
  explicit WaitScope(const RequestConnection::Waiting& w) : w_(w) {
    if (w_.begin) w_.begin();
  }
  ~WaitScope() {
    if (w_.end) w_.end();
  }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  const RequestConnection::Waiting& w_;
};

}  // namespace

RequestConnection::RequestConnection(TcpStream& stream, std::string arrived, Clock& clock,
                                     std::chrono::milliseconds deadline, std::chrono::milliseconds writeTimeout,
                                     Waiting waiting)
    : stream_(stream),
      arrived_(std::move(arrived)),
      clock_(clock),
      deadline_(deadline),
      writeTimeout_(writeTimeout),
      waiting_(std::move(waiting)) {}

void RequestConnection::ReadExact(char* out, std::size_t n) {
  const std::size_t gathered = std::min(n, arrived_.size() - used_);
  std::memcpy(out, arrived_.data() + used_, gathered);
  used_ += gathered;
  out += gathered;
  n -= gathered;
  while (n > 0) {
    std::size_t got = 0;
    std::error_code ec = stream_.ReadNow(out, n, got);
    if (ec == std::errc::operation_would_block) {
      const std::chrono::milliseconds left = deadline_ - clock_.Now();
      if (left <= std::chrono::milliseconds::zero()) throw ConnectionError("read: past the request's deadline");
      WaitScope wait(waiting_);
      stream_.SetReadTimeout(left);
      ec = stream_.ReadSome(out, n, got);
    }
    if (ec) throw ConnectionError("read: " + ec.message());
    out += got;
    n -= got;
  }
}

void RequestConnection::WriteAll(const char* bytes, std::size_t n) {
  std::size_t sent = 0;
  std::error_code ec = stream_.SendNow(std::string_view(bytes, n), sent);
  if (!ec && sent < n) {
    WaitScope wait(waiting_);
    stream_.SetWriteTimeout(writeTimeout_);
    ec = stream_.SendAll(std::string_view(bytes + sent, n - sent));
  }
  if (ec) throw ConnectionError("write: " + ec.message());
}

}  // namespace vl::server
