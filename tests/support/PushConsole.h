// A console as VLHttp sees it, for end-to-end tests: requests sent from its own loopback
// address (127.0.0.N), and a listener on that address's push port that reads every push by
// its letter, acknowledges the acknowledged ones and keeps what it read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/platform/Mutex.h"
#include "common/platform/Socket.h"

namespace vl::test {

struct ConsolePush {
  char letter = 0;
  std::uint64_t order = 0;  // accept order of its connection, from 1 (threads finish in any order)
  std::string bytes;        // after the letter field ("f" of the file scan: after the mode)
  // "f": the progress fields, the mode and the rows of the database stream.
  std::vector<int> progress;
  std::string mode;
  std::size_t blockCount = 0;
  std::vector<std::string> rows;
  bool complete = false;  // the stream ended as its layout says
  // "e": the audio chunks.
  std::vector<std::string> chunks;
};

class PushConsole {
 public:
  // address: 127.0.0.N; port: the push port (0 takes a free one, see PushPort()).
  PushConsole(std::string address, std::uint16_t port);
  ~PushConsole();

  const std::string& Address() const { return address_; }
  std::uint16_t PushPort() const { return listener_.Port(); }

  // Bytes of live audio per chunk that "e" pushes carry.
  std::atomic<std::size_t> chunkSize{8000};
  // While set, push connections are accepted and left unread.
  std::atomic<bool> stalled{false};

  // Sends the request from this console's address and reads the answer until the server
  // closes; closeAfterSend: close at once without reading (as the console does after "l").
  std::string Request(std::uint16_t serverPort, const std::string& bytes, bool closeAfterSend = false,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Connects from this console's address and sends bytes; the caller keeps the connection.
  TcpStream Open(std::uint16_t serverPort, const std::string& bytes);

  // Waits until pred holds for the pushes received so far.
  bool WaitFor(const std::function<bool(const std::vector<ConsolePush>&)>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<ConsolePush> Pushes();
  // Closes the connection of a live-audio push in progress (the console vanished).
  void DropLiveAudio();

 private:
  void AcceptLoop();
  void Serve(TcpStream stream, std::uint64_t order);

  std::string address_;
  TcpListener listener_;
  std::thread thread_;
  std::vector<std::thread> servers_;
  Mutex mutex_;
  ConditionVariable changed_;
  std::vector<ConsolePush> pushes_ GUARDED_BY(mutex_);
  std::vector<int> liveFds_ GUARDED_BY(mutex_);
};

// The bytes (after the letter field) of the pushes of one letter, in the order their
// connections were accepted.
std::vector<std::string> PushBytes(std::vector<ConsolePush> pushes, char letter);

// Texts of fixed-width fields, as many as the bytes hold whole.
std::vector<std::string> SplitFields(std::string_view bytes, const std::vector<std::size_t>& widths);

// The four groups of a device list "h" (bytes after the letter), each entry its field
// texts; nullopt when the bytes are not exactly such a list.
struct DeviceListGroups {
  std::vector<std::vector<std::string>> qc, qt, qb, qms;
};
std::optional<DeviceListGroups> ParseDeviceList(std::string_view bytes);

// The fields of a 160-byte record key.
std::string RecordKey(const std::string& line, const std::string& dateTime);

}  // namespace vl::test
