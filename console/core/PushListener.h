// The console's side of the pushes: a TCP server on the push port whose every connection
// carries one message. Each connection is read in a thread of its own; only the address
// that the login connection reached may push, others are logged and closed unread.
// The server sends a line's pushes one connection after another (the digits of a dialled
// number, say), so events reach the handler in the order their connections were accepted;
// a connection that stalls holds the later ones back for a moment only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "common/FieldConnection.h"
#include "common/platform/Socket.h"
#include "console/core/PushMessages.h"

namespace vl::console {

class PushHandler {
 public:
  virtual ~PushHandler() = default;
  // From a connection thread; the handler hands screen work to the window's thread.
  // Acknowledged pushes are answered once this has returned.
  virtual void OnPush(const PushEvent& event) = 0;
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
  void Serve(TcpStream& stream, std::uint64_t turn);
  void Reap(bool all);
  // Waits until every earlier connection has handed its events over (or a while has passed).
  void WaitTurn(std::uint64_t turn);
  void EndTurn(std::uint64_t turn);

  PushHandler& handler_;
  TcpListener listener_;
  std::string allowedPeer_;  // written before the accept thread starts
  std::thread acceptThread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::list<Connection> connections_;  // guarded by mutex_
  std::mutex turnMutex_;
  std::condition_variable turnChanged_;
  std::uint64_t nextTurn_ = 0;             // given to the next accepted connection; accept thread only
  std::uint64_t firstOpenTurn_ = 0;        // guarded by turnMutex_: every earlier turn has ended
  std::set<std::uint64_t> endedTurns_;     // guarded by turnMutex_: ended after firstOpenTurn_
};

}  // namespace vl::console
