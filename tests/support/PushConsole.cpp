#include "tests/support/PushConsole.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <gtest/gtest.h>

#include "common/ConsoleField.h"
#include "common/NewRecordPush.h"

namespace vl::test {
namespace {

std::string Unpacked(const std::string& field) { return UnpackField(field); }

// The entry widths of the groups of "h": QC, QT, QB, QMS.
constexpr std::size_t kDeviceEntryWidths[4] = {20, 20, 21, 17};

// A count field of "h", nullopt when it is no number a test would send.
std::optional<std::size_t> Count(std::string_view field) {
  std::string text = UnpackField(field);
  if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::stoul(text);
}

}  // namespace

std::vector<std::string> PushBytes(std::vector<ConsolePush> pushes, char letter) {
  std::sort(pushes.begin(), pushes.end(), [](const ConsolePush& a, const ConsolePush& b) { return a.order < b.order; });
  std::vector<std::string> out;
  for (const ConsolePush& p : pushes)
    if (p.letter == letter) out.push_back(p.bytes);
  return out;
}

std::vector<std::string> SplitFields(std::string_view bytes, const std::vector<std::size_t>& widths) {
  std::vector<std::string> out;
  for (std::size_t w : widths) {
    if (bytes.size() < w) break;
    out.push_back(UnpackField(bytes.substr(0, w)));
    bytes.remove_prefix(w);
  }
  return out;
}

std::optional<DeviceListGroups> ParseDeviceList(std::string_view bytes) {
  DeviceListGroups groups;
  std::vector<std::vector<std::string>>* lists[4] = {&groups.qc, &groups.qt, &groups.qb, &groups.qms};
  const std::vector<std::size_t> fields[4] = {{16, 1, 3}, {16, 1, 3}, {16, 1, 3, 1}, {16, 1}};
  for (int g = 0; g < 4; ++g) {
    if (bytes.size() < 10) return std::nullopt;
    auto count = Count(bytes.substr(0, 10));
    bytes.remove_prefix(10);
    if (!count || bytes.size() < *count * kDeviceEntryWidths[g]) return std::nullopt;
    for (std::size_t i = 0; i < *count; ++i) {
      lists[g]->push_back(SplitFields(bytes, fields[g]));
      bytes.remove_prefix(kDeviceEntryWidths[g]);
    }
  }
  if (!bytes.empty()) return std::nullopt;
  return groups;
}

PushConsole::PushConsole(std::string address, std::uint16_t port) : address_(std::move(address)) {
  if (auto ec = listener_.Listen(address_, port)) ADD_FAILURE() << "push listener " << address_ << ": " << ec.message();
  thread_ = std::thread([this] { AcceptLoop(); });
}

PushConsole::~PushConsole() {
  stalled = false;
  listener_.Interrupt();
  thread_.join();
  DropLiveAudio();
  for (auto& t : servers_) t.join();
}

void PushConsole::AcceptLoop() {
  for (std::uint64_t order = 1;; ++order) {
    TcpStream stream;
    if (listener_.Accept(stream)) return;
    servers_.emplace_back([this, s = std::move(stream), order]() mutable { Serve(std::move(s), order); });
  }
}

void PushConsole::Serve(TcpStream stream, std::uint64_t order) {
  while (stalled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stream.SetReadTimeout(std::chrono::seconds(30));
  auto read = [&](std::size_t n, std::string& out) {
    out.assign(n, '\0');
    return !stream.ReadExact(out.data(), n);
  };
  ConsolePush push;
  push.order = order;
  std::string field;
  if (!read(2, field)) return;
  push.letter = field[0];
  auto store = [&] {
    MutexLock lock(mutex_);
    pushes_.push_back(push);
    changed_.NotifyAll();
  };
  auto fixed = [&](std::size_t n, bool ack) {
    if (!read(n, push.bytes)) return;
    if (ack) stream.SendAll(PackField("1", 1));
    store();
  };
  switch (push.letter) {
    case 'b': return fixed(32, true);
    case 'd': return fixed(34, true);
    case kNewRecordPushLetter: return fixed(kNewRecordPushFieldsSize, true);
    case 'k': return fixed(104, false);
    case 'c': return fixed(112, true);
    case 'h': {
      for (std::size_t width : kDeviceEntryWidths) {
        if (!read(10, field)) return;
        push.bytes += field;
        auto count = Count(field);
        std::string entries;
        if (!count || !read(*count * width, entries)) return;
        push.bytes += entries;
      }
      stream.SendAll(PackField("1", 1));
      return store();
    }
    case 'f': {
      if (!read(2, field)) return store();
      push.mode = Unpacked(field);
      if (push.mode != "y") {
        // The file-scan stream, kept whole for a reader of its own.
        char buffer[4096];
        std::size_t got = 0;
        std::error_code ec;
        while (!(ec = stream.ReadSome(buffer, sizeof buffer, got))) push.bytes.append(buffer, got);
        push.complete = ec == std::error_code(SocketErrc::closed);
        return store();
      }
      for (;;) {
        if (!read(10, field)) return store();
        if (field[0] == 'y') break;
        push.progress.push_back(std::stoi(Unpacked(field)));
      }
      if (!read(10, field)) return store();
      push.blockCount = std::stoul(Unpacked(field));
      auto block = [&](std::size_t rows) {
        if (!read(19000, field)) return false;
        for (std::size_t i = 0; i < rows; ++i) push.rows.push_back(field.substr(i * 187, 187));
        return true;
      };
      for (std::size_t b = 0; b < push.blockCount; ++b)
        if (!block(100)) return store();
      if (!read(10, field)) return store();
      std::size_t rest = std::stoul(Unpacked(field));
      if (rest && !block(rest)) return store();
      char extra;
      push.complete = stream.ReadExact(&extra, 1) == std::error_code(SocketErrc::closed);
      return store();
    }
    case 'e': {
      std::size_t index;
      {
        MutexLock lock(mutex_);
        liveFds_.push_back(stream.Fd());
        pushes_.push_back(push);
        index = pushes_.size() - 1;
        changed_.NotifyAll();
      }
      std::string chunk;
      while (read(chunkSize, chunk)) {
        MutexLock lock(mutex_);
        pushes_[index].chunks.push_back(chunk);
        changed_.NotifyAll();
      }
      MutexLock lock(mutex_);
      pushes_[index].complete = true;
      std::erase(liveFds_, stream.Fd());
      changed_.NotifyAll();
      return;
    }
    default: {
      std::string rest;
      char c;
      while (!stream.ReadExact(&c, 1)) rest += c;
      push.bytes = rest;
      return store();
    }
  }
}

void PushConsole::DropLiveAudio() {
  MutexLock lock(mutex_);
  for (int fd : liveFds_) ::shutdown(fd, SHUT_RDWR);
}

TcpStream PushConsole::Open(std::uint16_t serverPort, const std::string& bytes) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, address_.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(serverPort);
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    ADD_FAILURE() << "cannot reach the server from " << address_;
    return {};
  }
  TcpStream stream(fd);
  stream.SendAll(bytes);
  return stream;
}

std::string PushConsole::Request(std::uint16_t serverPort, const std::string& bytes, bool closeAfterSend,
                                 std::chrono::milliseconds timeout) {
  TcpStream stream = Open(serverPort, bytes);
  if (!stream.IsOpen() || closeAfterSend) return {};
  stream.SetReadTimeout(timeout);
  std::string answer;
  char buffer[65536];
  std::size_t got = 0;
  while (!stream.ReadSome(buffer, sizeof buffer, got)) answer.append(buffer, got);
  return answer;
}

bool PushConsole::WaitFor(const std::function<bool(const std::vector<ConsolePush>&)>& pred,
                          std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  while (!pred(pushes_))
    if (!changed_.WaitUntil(mutex_, until)) return pred(pushes_);
  return true;
}

std::vector<ConsolePush> PushConsole::Pushes() {
  MutexLock lock(mutex_);
  return pushes_;
}

std::string RecordKey(const std::string& line, const std::string& dateTime) {
  return PackField(line, 30) + PackField(dateTime, 30) + PackField("", 50) + PackField("", 50);
}

}  // namespace vl::test
