// The request port: accepts console connections and serves each on a worker thread of its
// own (ServeConnection). Workers are kept for reuse while connections keep coming, so a
// request costs no thread start. At most Options.maxConnections are served or waiting at
// once; further connections wait in the listen queue until one ends, so a flood of
// connections that never send anything cannot exhaust the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <system_error>
#include <thread>

#include "common/platform/Mutex.h"
#include "common/platform/Socket.h"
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
  // Stops accepting, ends the connections in progress and waits for their threads.
  void Stop();
  // Connections being served or waiting for a worker now.
  std::size_t Active() const;

 private:
  void AcceptLoop();
  void Worker();

  ServerForm& form_;
  const RequestTable& table_;
  TcpListener listener_;
  std::thread acceptor_;
  mutable Mutex mutex_;
  ConditionVariable changed_;  // a connection ended, or stopping
  ConditionVariable work_;     // a connection waits for a worker, or stopping
  std::set<int> active_ GUARDED_BY(mutex_);  // descriptors served or queued
  std::deque<TcpStream> queue_ GUARDED_BY(mutex_);
  std::size_t workers_ GUARDED_BY(mutex_) = 0;
  std::size_t idle_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace vl::server
