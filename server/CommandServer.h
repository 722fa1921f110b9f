// The request port. One reading thread accepts every console connection and gathers its
// request (ArrivingRequests) without a thread of its own; a request that has arrived whole
// goes to a worker, which runs it (ServeConnection). So connections that send nothing or
// trickle their bytes cost a descriptor and a few bytes until their deadline, and never
// keep the accept loop or a worker from the requests that arrive whole.
//
// At most Options.maxConnections requests run at once; a handler waiting for its console
// (the probe's second text, a reply the console does not take) does not count meanwhile.
// Whole requests beyond that wait for a worker in arrival order. At most
// maxOpenConnections connections are open at once (less when the process may open fewer
// descriptors); a new one past that closes the oldest whose request is still arriving, or,
// when every open connection has a whole request, is closed itself. A console sees every
// refusal as its connection closing without an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"
#include "common/platform/Poller.h"
#include "common/platform/Socket.h"
#include "server/ArrivingRequests.h"
#include "server/RequestDispatch.h"

namespace vl::server {

class CommandServer {
 public:
  CommandServer(ServerForm& form, const RequestTable& table);
  ~CommandServer();  // Stop()
  CommandServer(const CommandServer&) = delete;
  CommandServer& operator=(const CommandServer&) = delete;

  // Binds Options.bindAddress:requestPort (port 0: any free one, see Port()) and starts
  // accepting.
  std::error_code Start();
  std::uint16_t Port() const { return listener_.Port(); }
  // Stops accepting, ends the connections open and waits for their threads.
  void Stop();
  // Connections open now: arriving, waiting for a worker, or served.
  std::size_t Active() const;

 private:
  struct WholeRequest {
    TcpStream stream;
    std::string bytes;
    std::chrono::milliseconds deadline{0};
  };

  void ReadLoop();
  void AcceptAll();
  void ReadFrom(int fd);
  void Drop(int fd);
  void HandOver(int fd);
  void Worker();
  void Serve(WholeRequest& request);
  // Starts a worker when a whole request waits, none is idle and a slot is free.
  void SpawnIfNeededLocked() REQUIRES(mutex_);

  ServerForm& form_;
  const RequestTable& table_;
  Clock& clock_;
  TcpListener listener_;
  Poller poller_;
  std::size_t openLimit_ = 0;
  std::thread reader_;

  // The reading thread's own.
  ArrivingRequests arriving_;
  std::unordered_map<int, TcpStream> streams_;  // of the arriving connections
  std::chrono::milliseconds acceptPausedUntil_{0};
  bool listening_ = false;

  mutable Mutex mutex_;
  ConditionVariable work_;     // a whole request waits, a slot freed, or stopping
  ConditionVariable changed_;  // a worker ended or finished a request
  std::deque<WholeRequest> queue_ GUARDED_BY(mutex_);
  std::set<TcpStream*> served_ GUARDED_BY(mutex_);  // connections of requests being served
  std::size_t arrivingCount_ GUARDED_BY(mutex_) = 0;  // arriving_.Size() as the reader last saw it
  std::size_t running_ GUARDED_BY(mutex_) = 0;        // handlers working, not waiting for their console
  std::size_t workers_ GUARDED_BY(mutex_) = 0;
  std::size_t idle_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace vl::server
