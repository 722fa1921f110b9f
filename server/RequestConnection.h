// A request connection as its handler sees it: first the bytes the command server gathered
// before a worker took the request, then the stream itself, all before the request's
// deadline. Whenever it has to wait for the console to send or take bytes it says so
// (Waiting), so the server lets another request run meanwhile: a console that stalls holds
// a thread, never one of the slots the working requests share.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "common/FieldConnection.h"
#include "common/platform/Clock.h"
#include "common/platform/Socket.h"

namespace vl::server {

class RequestConnection : public FieldConnection {
 public:
  struct Waiting {
    std::function<void()> begin;  // about to wait for the console
    std::function<void()> end;    // done waiting
  };
  // deadline: on clock's steady time; writeTimeout: longest wait for the console to take
  // bytes, per wait.
  RequestConnection(TcpStream& stream, std::string arrived, Clock& clock, std::chrono::milliseconds deadline,
                    std::chrono::milliseconds writeTimeout, Waiting waiting);
  void ReadExact(char* out, std::size_t n) override;
  void WriteAll(const char* bytes, std::size_t n) override;

 private:
  TcpStream& stream_;
  std::string arrived_;
  std::size_t used_ = 0;  // of arrived_
  Clock& clock_;
  std::chrono::milliseconds deadline_;
  std::chrono::milliseconds writeTimeout_;
  Waiting waiting_;
};

}  // namespace vl::server
