// A crowd of connections to a server's request port, for tests and benchmarks of VLHttp
// under hostile load.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/platform/Poller.h"

namespace vl::test {

// Connections that hold nothing but a descriptor of the server: many that send nothing,
// some that send a command field and then trickle a byte a second. While `reopen` holds,
// each one the server closes is opened again at once.
class Crowd {
 public:
  Crowd(std::uint16_t port, std::size_t idle, std::size_t trickling) : port_(port) {
    RaiseDescriptorLimit();
    for (std::size_t i = 0; i < idle + trickling; ++i) {
      sockets_.push_back({Open(i >= idle), i >= idle});
      opened_ += sockets_.back().fd >= 0;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~Crowd() {
    stop_ = true;
    thread_.join();
    for (const Socket& s : sockets_)
      if (s.fd >= 0) close(s.fd);
  }
  void StopReopening() { reopen_ = false; }
  bool AllOpened() const { return opened_ == sockets_.size(); }
  std::size_t Reopened() const { return reopened_; }
  // Whether the server has closed every connection of the crowd.
  bool AllClosed() const { return closed_ == sockets_.size(); }

 private:
  struct Socket {
    int fd;
    bool trickles;
    bool closed = false;
  };
  int Open(bool trickles) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.9", &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons(port_);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
      close(fd);
      return -1;
    }
    if (trickles) send(fd, "a", 2, MSG_NOSIGNAL);  // the command field of a login, then a byte a second
    return fd;
  }
  void Run() {
    auto nextByte = std::chrono::steady_clock::now();
    while (!stop_) {
      std::vector<pollfd> fds;
      for (const Socket& s : sockets_) fds.push_back({s.closed ? -1 : s.fd, POLLIN, 0});
      poll(fds.data(), fds.size(), 50);
      std::size_t closed = 0;
      for (std::size_t i = 0; i < sockets_.size(); ++i) {
        Socket& s = sockets_[i];
        char byte;
        if (!s.closed && s.fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
            recv(s.fd, &byte, 1, MSG_DONTWAIT) <= 0) {
          close(s.fd);
          s.fd = -1;
          s.closed = true;
        }
        if (s.closed && reopen_) {
          s.fd = Open(s.trickles);
          s.closed = s.fd < 0;
          ++reopened_;
        }
        closed += s.closed;
      }
      closed_ = closed;
      if (std::chrono::steady_clock::now() >= nextByte) {
        nextByte += std::chrono::seconds(1);
        for (const Socket& s : sockets_)
          if (s.trickles && !s.closed) send(s.fd, "x", 1, MSG_NOSIGNAL);
      }
    }
  }

  std::uint16_t port_;
  std::vector<Socket> sockets_;
  std::thread thread_;
  std::atomic<bool> stop_{false}, reopen_{true};
  std::size_t opened_ = 0;
  std::atomic<std::size_t> reopened_{0}, closed_{0};
};

}  // namespace vl::test
