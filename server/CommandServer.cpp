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
  std::lock_guard lock(mutex_);
  return active_.size();
}

void CommandServer::AcceptLoop() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || active_.size() < form_.Options.maxConnections; });
      if (stopping_) return;
    }
    TcpStream client;
    auto ec = listener_.Accept(client);
    if (ec == std::errc::operation_canceled) return;
    if (ec) {
      // Out of descriptors and the like: wait a little instead of spinning.
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::milliseconds(50), [&] { return stopping_; });
      continue;
    }
    std::unique_lock lock(mutex_);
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
    work_.notify_one();
  }
}

void CommandServer::Worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    bool got = work_.wait_for(lock, kIdleWorkerLife, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) {
      if (stopping_ || (!got && workers_ > kKeptWorkers)) break;
      continue;
    }
    TcpStream stream = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    ServeConnection(form_, table_, stream);
    lock.lock();
    active_.erase(stream.Fd());
    stream.Close();  // under the lock: Stop() never shuts down a reused descriptor
    changed_.notify_all();
  }
  --workers_;
  changed_.notify_all();
}

void CommandServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !acceptor_.joinable() && workers_ == 0) return;
    stopping_ = true;
    for (int fd : active_) ::shutdown(fd, SHUT_RDWR);
    changed_.notify_all();
    work_.notify_all();
  }
  listener_.Interrupt();
  if (acceptor_.joinable()) acceptor_.join();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return workers_ == 0; });
  listener_.Close();
}

}  // namespace vl::server
