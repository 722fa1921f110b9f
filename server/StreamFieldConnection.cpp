#include "server/StreamFieldConnection.h"

namespace vl::server {

void StreamFieldConnection::ReadExact(char* out, std::size_t n) {
  if (auto ec = stream_.ReadExact(out, n)) throw ConnectionError("read: " + ec.message());
}

void StreamFieldConnection::WriteAll(const char* bytes, std::size_t n) {
  if (auto ec = stream_.SendAll(std::string_view(bytes, n)))
    throw ConnectionError("write: " + ec.message());
}

}  // namespace vl::server
