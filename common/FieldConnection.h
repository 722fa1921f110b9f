// What a console connection offers the field codec: exact reads and whole writes.
// The programs implement it on the platform's TcpStream.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace vl {

// The peer closed, the connection failed or its time-out passed before all bytes moved.
class ConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FieldConnection {
 public:
  virtual ~FieldConnection() = default;
  // Blocks until n bytes have arrived; throws ConnectionError otherwise.
  virtual void ReadExact(char* out, std::size_t n) = 0;
  // Sends all n bytes as one write; throws ConnectionError on failure.
  virtual void WriteAll(const char* bytes, std::size_t n) = 0;
};

}  // namespace vl
