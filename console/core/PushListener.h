// The console's side of the pushes: a TCP server on the push port whose every connection
// carries one message. Each connection is read in a thread of its own; only the address
// that the login connection reached may push, others are logged and closed unread.
// Threads finish in any order, so every event carries the accept order of its connection:
// the server sends a line's pushes one connection after the other, and unacknowledged ones
// (numbers) may overtake each other here.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "common/FieldConnection.h"
#include "common/platform/Mutex.h"
#include "common/platform/Socket.h"
#include "console/core/PushMessages.h"

namespace vl::console {

class PushHandler {
 public:
  virtual ~PushHandler() = default;
  // From a connection thread; the handler hands screen work to the window's thread.
  // Acknowledged pushes are answered once this has returned. `order` counts the accepted
  // connections from 1: a later connection has a larger number.
  virtual void OnPush(const PushEvent& event, std::uint64_t order) = 0;
  // The rest of an "e" or "f" connection; the call may last as long as its stream.
  virtual void OnLiveAudio(FieldConnection& stream) = 0;
  virtual void OnQueryResult(FieldConnection& stream) = 0;
};

class PushListener {
 public:
  explicit PushListener(PushHandler& handler);
  ~PushListener();
  PushListener(const PushListener&) = delete;
  PushListener& operator=(const PushListener&) = delete;

  // Listens on every local address; port 0 takes a free one. `allowedPeer` is the dotted
  // IPv4 address of the server as the login reached it.
  std::error_code Start(std::uint16_t port, std::string allowedPeer);
  std::uint16_t Port() const { return listener_.Port(); }
  // Ends the accepting and every open connection, and waits for their threads.
  void Stop();
  // Set by Stop; streaming handlers end when they see it.
  const std::atomic<bool>& Stopping() const { return stopping_; }

 private:
  struct Connection {
    std::thread thread;
    std::shared_ptr<TcpStream> stream;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void Serve(TcpStream& stream, std::uint64_t order);
  void Reap(bool all);

  PushHandler& handler_;
  TcpListener listener_;
  std::string allowedPeer_;  // written before the accept thread starts
  std::thread acceptThread_;
  std::atomic<bool> stopping_{false};
  std::uint64_t accepted_ = 0;  // the accept thread's; not reset by a new Start
  Mutex mutex_;
  std::list<Connection> connections_ GUARDED_BY(mutex_);
};

}  // namespace vl::console
