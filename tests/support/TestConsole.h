// A console for tests, speaking the console protocol from its own byte layouts: requests on
// fresh connections to the server's request port from a chosen local loopback address
// (127.0.0.2, 127.0.0.3, ... act as different PCs), a parser of the whole login reply, and
// a push listener on <local address>:<push port> that records what the server pushes.
//
// Fields are fixed-width: the text's bytes, then NUL bytes up to the width; read back up to
// the first NUL and trimmed of bytes <= 32.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/platform/Mutex.h"

namespace vl::test {

using std::chrono::milliseconds;

// How long the test console waits for the server by default. Far beyond the real
// console's 10 s: a server built with sanitizers on a machine busy with other builds can
// take longer than that over a large reply, and a wait that passes costs nothing.
inline constexpr milliseconds kServerWait{60000};

std::string ConsoleFieldBytes(std::string_view text, std::size_t width);
std::string ConsoleFieldText(std::string_view bytes);

// One request connection.
class ConsoleConnection {
 public:
  ConsoleConnection() = default;
  ~ConsoleConnection();
  ConsoleConnection(ConsoleConnection&& other) noexcept;
  ConsoleConnection& operator=(ConsoleConnection&& other) noexcept;

  // Connects from localAddress (any port) to server:port.
  bool Open(const std::string& localAddress, const std::string& server, std::uint16_t port,
            milliseconds timeout = milliseconds(5000));
  bool IsOpen() const { return fd_ >= 0; }
  bool Send(std::string_view bytes);
  bool SendField(std::string_view text, std::size_t width) { return Send(ConsoleFieldBytes(text, width)); }
  // Exactly n bytes within timeout, else nullopt.
  std::optional<std::string> ReadBytes(std::size_t n, milliseconds timeout = kServerWait);
  std::optional<std::string> ReadField(std::size_t width, milliseconds timeout = kServerWait) {
    auto b = ReadBytes(width, timeout);
    return b ? std::optional<std::string>(ConsoleFieldText(*b)) : std::nullopt;
  }
  // True when the server closes within timeout without sending another byte.
  bool ClosedWithoutData(milliseconds timeout = kServerWait);
  // Every byte until the server closes (or the timeout passes: then nullopt).
  std::optional<std::string> ReadUntilClose(milliseconds timeout = kServerWait);
  void Close();
  // Ends what this side sends (the server reads the end of the stream); reading goes on.
  void EndSending();

 private:
  int fd_ = -1;
};

struct LoginUser {
  std::string name, password, active, onlineListening, allowedLines, changeSettings,
      deleteRecords, description;
};
struct LoginLine {
  std::string online, serial, transferFlag, lineName, busy, hasCall, number, shownNumber,
      direction, qtMark;
};
struct LoginCodec {
  std::array<std::string, 6> format;  // tag, bytes/s, channels, bits, block align, rate
  std::string name;
};
struct LoginReplyData {
  std::string result;  // "1", or "0" (then nothing else was sent)
  std::vector<std::string> languageNames;
  std::vector<std::string> texts;
  std::vector<LoginUser> users;
  std::vector<LoginLine> lines;
  std::string serviceAutoStart, startWithConsole, trey;
  std::string storageFolder, databaseMode, databaseFolder, reserved, minCallSeconds, keepDays,
      folderLimitPercent, syncMode, winTariffFolder, recordFilterMode, exceptNumbers, onlyNumbers,
      separateTransferFiles, ctiLogging, hiddenExtensions;
  std::array<std::string, 6> qtFormat, otherFormat;
  std::vector<LoginCodec> qtCodecs, otherCodecs;
  // The device groups, each a list of entries, each entry its fields in order.
  using Group = std::vector<std::vector<std::string>>;
  Group qms, qt4, qbx, qcx, qb, qt, qc;
  std::string sqlServer, windowsAuth, sqlUser, sqlPassword;
  bool closedAfter = false;  // the server closed right after the last field
};

struct ReceivedPush {
  char letter = 0;
  std::vector<std::string> fields;  // by the registered layout; else one field of raw bytes
  std::string raw;                  // every byte after the letter field
  std::chrono::steady_clock::time_point at;
};

enum class PushMode {
  Acknowledge,  // reads each push and answers "1" when the push is acknowledged
  NeverAnswer,  // reads each push but never answers; waits for the server to close
};

class TestConsole {
 public:
  TestConsole(std::string localAddress, std::uint16_t serverPort, std::uint16_t pushPort,
              std::string serverAddress = "127.0.0.1");
  ~TestConsole();
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  const std::string& Address() const { return local_; }

  // A request connection with the 2-byte command field sent.
  ConsoleConnection Request(char letter);
  ConsoleConnection RequestRaw(std::string_view commandField);

  // Login; nullopt when the connection failed or the reply was cut short.
  std::optional<LoginReplyData> Login(std::string_view user, std::string_view password);
  // The two answers of the probe, or nullopt.
  std::optional<std::array<std::string, 2>> Probe(std::string_view text1 = "", std::string_view text2 = "");
  // Sends the request and waits for the server to close; true when it closed with no answer.
  bool Logout();
  bool Restart();

  // Layout of a push letter: widths of the fields after the letter, and whether the
  // server waits for the answer. Letters without a layout are read until 200 ms of quiet
  // and then answered.
  void SetPushLayout(char letter, std::vector<std::size_t> widths, bool acknowledged);
  // Listens on <local address>:<push port>.
  bool StartPushListener(PushMode mode = PushMode::Acknowledge);
  void StopPushListener();
  std::vector<ReceivedPush> Pushes() const;
  bool WaitForPushes(std::size_t count, milliseconds timeout) const;

 private:
  void ListenLoop();
  void HandlePush(int fd);

  const std::string local_;
  const std::string server_;
  const std::uint16_t serverPort_;
  const std::uint16_t pushPort_;

  struct Layout {
    std::vector<std::size_t> widths;
    bool acknowledged = true;
  };
  mutable Mutex mutex_;
  mutable ConditionVariable changed_;
  std::map<char, Layout> layouts_ GUARDED_BY(mutex_);
  std::vector<ReceivedPush> pushes_ GUARDED_BY(mutex_);
  PushMode mode_ = PushMode::Acknowledge;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::thread listener_;
};

// A push port that never completes a connection: its listen queue is kept full, so the
// kernel drops every further SYN, as a switched-off PC or a firewall does.
class BlackHolePort {
 public:
  // Port 0 takes a free one (see Port()).
  BlackHolePort(const std::string& address, std::uint16_t port);
  ~BlackHolePort();
  bool Ok() const { return ok_; }
  std::uint16_t Port() const { return port_; }

 private:
  int listenFd_ = -1;
  int fillerFd_ = -1;
  std::uint16_t port_ = 0;
  bool ok_ = false;
};

}  // namespace vl::test
