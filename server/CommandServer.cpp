#include "server/CommandServer.h"

#include <sys/socket.h>

#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {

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
    int fd = client.Fd();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      active_.insert(fd);
    }
    try {
      std::thread([this, fd, c = std::move(client)]() mutable {
        ServeConnection(form_, table_, c);
        std::lock_guard lock(mutex_);
        active_.erase(fd);
        c.Close();  // under the lock: Stop() never shuts down a reused descriptor
        changed_.notify_all();
      }).detach();
    } catch (const std::system_error& e) {
      Log("server", std::string("no thread for a connection: ") + e.what());
      std::lock_guard lock(mutex_);
      active_.erase(fd);  // the stream went with the failed thread's arguments
    }
  }
}

void CommandServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !acceptor_.joinable()) return;
    stopping_ = true;
    for (int fd : active_) ::shutdown(fd, SHUT_RDWR);
    changed_.notify_all();
  }
  listener_.Interrupt();
  if (acceptor_.joinable()) acceptor_.join();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return active_.empty(); });
  listener_.Close();
}

}  // namespace vl::server
