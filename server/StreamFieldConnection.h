// The field codec's view of a TcpStream: exact reads and whole writes that end in
// ConnectionError when the peer closes, fails, or lets the stream's time-out pass.
#pragma once

#include "common/FieldConnection.h"
#include "common/platform/Socket.h"

namespace vl::server {

class StreamFieldConnection : public FieldConnection {
 public:
  explicit StreamFieldConnection(TcpStream& stream) : stream_(stream) {}
  void ReadExact(char* out, std::size_t n) override;
  void WriteAll(const char* bytes, std::size_t n) override;
  TcpStream& Stream() { return stream_; }

 private:
  TcpStream& stream_;
};

}  // namespace vl::server
