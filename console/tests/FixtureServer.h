// A loopback stand-in for the server in window tests: answers the login with a fixed reply,
// "1" to the stop of live listening, whatever a test taught it for other letters, and keeps
// every request it was sent.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/LoginRequest.h"
#include "common/platform/Mutex.h"
#include "common/platform/Socket.h"

namespace vl::console::test {

class FixtureServer {
 public:
  explicit FixtureServer(std::string loginReply) : reply_(std::move(loginReply)) {
    listener_.Listen("127.0.0.1", 0);
    thread_ = std::thread([this] { Run(); });
  }
  ~FixtureServer() {
    listener_.Interrupt();
    thread_.join();
  }
  std::uint16_t Port() const { return listener_.Port(); }

  // A request of this letter is answered once `answer` gives bytes for what has arrived.
  using Answerer = std::function<std::optional<std::string>(const std::string& request)>;
  void Answer(char letter, Answerer answer) {
    MutexLock lock(mutex_);
    answers_[letter] = std::move(answer);
  }

  // Requests received so far (each whole connection's bytes), by command letter.
  std::vector<std::string> Requests(char letter) {
    MutexLock lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : requests_)
      if (!r.empty() && r[0] == letter) out.push_back(r);
    return out;
  }

 private:
  static constexpr std::chrono::seconds kFirstBytesWait{30};
  static constexpr std::chrono::milliseconds kWriterStopped{300};

  void Run() {
    for (;;) {
      TcpStream client;
      if (listener_.Accept(client) == std::errc::operation_canceled) return;
      // The first bytes may be long in coming: the console writes from a thread of its own,
      // on a machine that may be busy. A login is read to its known size; any other request
      // is complete when its writer stops. Answered ones are kept before the answer goes out,
      // so a test that has the answer also finds the request.
      client.SetReadTimeout(kFirstBytesWait);
      std::string bytes;
      char buffer[4096];
      std::string answer;
      for (;;) {
        std::size_t got = 0;
        if (client.ReadSome(buffer, sizeof buffer, got)) break;
        bytes.append(buffer, got);
        client.SetReadTimeout(bytes[0] == kLoginCommand ? kFirstBytesWait : kWriterStopped);
        if (bytes.size() >= kLoginRequestSize && bytes[0] == kLoginCommand) {
          answer = reply_;
          break;
        }
        if (bytes.size() >= 2 && bytes[0] == 's') {
          answer = "1";
          break;
        }
        Answerer taught;
        {
          MutexLock lock(mutex_);
          if (auto it = answers_.find(bytes[0]); it != answers_.end()) taught = it->second;
        }
        if (taught) {
          if (auto a = taught(bytes)) {
            answer = *a;
            break;
          }
        }
      }
      {
        MutexLock lock(mutex_);
        requests_.push_back(bytes);
      }
      if (!answer.empty()) (void)client.SendAll(answer);
    }
  }

  std::string reply_;
  TcpListener listener_;
  std::thread thread_;
  Mutex mutex_;
  std::vector<std::string> requests_ GUARDED_BY(mutex_);
  std::map<char, Answerer> answers_ GUARDED_BY(mutex_);
};

}  // namespace vl::console::test
