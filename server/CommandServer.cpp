#include "server/CommandServer.h"

#include <sys/socket.h>

#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

// Workers beyond this many end after a while without work.
constexpr std::size_t kKeptWorkers = 8;
constexpr std::chrono::seconds kIdleWorkerLife{30};

}  // namespace

CommandServer::CommandServer(ServerForm& form, const RequestTable& table)
    : form_(form), table_(table) {}

CommandServer::~CommandServer() { Stop(); }

std::error_code CommandServer::Start() {
  if (auto ec = listener_.Listen(form_.Options.bindAddress, form_.Options.requestPort, 512))
    return ec;
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return {};
}

std::size_t CommandServer::Active() const {
  MutexLock lock(mutex_);
  return active_.size();
}

void CommandServer::AcceptLoop() {
  for (;;) {
    {
      MutexLock lock(mutex_);
      while (!stopping_ && active_.size() >= form_.Options.maxConnections) changed_.Wait(mutex_);
      if (stopping_) return;
    }
    TcpStream client;
    auto ec = listener_.Accept(client);
    if (ec == std::errc::operation_canceled) return;
    if (ec) {
      // Out of descriptors and the like: wait a little instead of spinning.
      MutexLock lock(mutex_);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
      while (!stopping_ && changed_.WaitUntil(mutex_, until)) {
      }
      continue;
    }
    MutexLock lock(mutex_);
    if (stopping_) return;
    active_.insert(client.Fd());
    queue_.push_back(std::move(client));
    if (queue_.size() > idle_) {
      try {
        std::thread([this] { Worker(); }).detach();
        ++workers_;
      } catch (const std::system_error& e) {
        // The workers there are will get to it.
        Log("server", std::string("no thread for a connection: ") + e.what());
      }
    }
    work_.NotifyOne();
  }
}

void CommandServer::Worker() {
  MutexLock lock(mutex_);
  for (;;) {
    ++idle_;
    const auto until = std::chrono::steady_clock::now() + kIdleWorkerLife;
    bool got = true;
    while (got && !stopping_ && queue_.empty()) got = work_.WaitUntil(mutex_, until);
    got = stopping_ || !queue_.empty();
    --idle_;
    if (queue_.empty()) {
      if (stopping_ || (!got && workers_ > kKeptWorkers)) break;
      continue;
    }
    TcpStream stream = std::move(queue_.front());
    queue_.pop_front();
    lock.Unlock();
    ServeConnection(form_, table_, stream);
    lock.Lock();
    active_.erase(stream.Fd());
    stream.Close();  // under the lock: Stop() never shuts down a reused descriptor
    changed_.NotifyAll();
  }
  --workers_;
  changed_.NotifyAll();
}

void CommandServer::Stop() {
  {
    MutexLock lock(mutex_);
    if (stopping_ && !acceptor_.joinable() && workers_ == 0) return;
    stopping_ = true;
    for (int fd : active_) ::shutdown(fd, SHUT_RDWR);
    changed_.NotifyAll();
    work_.NotifyAll();
  }
  listener_.Interrupt();
  if (acceptor_.joinable()) acceptor_.join();
  MutexLock lock(mutex_);
  while (workers_ != 0) changed_.Wait(mutex_);
  listener_.Close();
}

}  // namespace vl::server
