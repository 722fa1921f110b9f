#include "tests/support/TestConsole.h"

#include "common/LoginRequest.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vl::test {
namespace {

using Clock = std::chrono::steady_clock;

bool MakeAddress(const std::string& text, std::uint16_t port, sockaddr_in& out) {
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  return inet_pton(AF_INET, text.c_str(), &out.sin_addr) == 1;
}

int Remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for readability; false on timeout.
bool WaitReadable(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, Remaining(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

}  // namespace

std::string ConsoleFieldBytes(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, '\0');
  return out;
}

std::string ConsoleFieldText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  while (!bytes.empty() && static_cast<unsigned char>(bytes.front()) <= 32) bytes.remove_prefix(1);
  while (!bytes.empty() && static_cast<unsigned char>(bytes.back()) <= 32) bytes.remove_suffix(1);
  return std::string(bytes);
}

// ---- ConsoleConnection

ConsoleConnection::~ConsoleConnection() { Close(); }

ConsoleConnection::ConsoleConnection(ConsoleConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

ConsoleConnection& ConsoleConnection::operator=(ConsoleConnection&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void ConsoleConnection::EndSending() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void ConsoleConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ConsoleConnection::Open(const std::string& localAddress, const std::string& server,
                             std::uint16_t port, milliseconds timeout) {
  Close();
  sockaddr_in local{}, remote{};
  if (!MakeAddress(localAddress, 0, local) || !MakeAddress(server, port, remote)) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return false;
  }
  timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool ConsoleConnection::Send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return fd_ >= 0;
}

std::optional<std::string> ConsoleConnection::ReadBytes(std::size_t n, milliseconds timeout) {
  if (fd_ < 0) return std::nullopt;
  auto deadline = Clock::now() + timeout;
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    if (!WaitReadable(fd_, deadline)) return std::nullopt;
    ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    got += static_cast<std::size_t>(r);
  }
  return out;
}

bool ConsoleConnection::ClosedWithoutData(milliseconds timeout) {
  if (fd_ < 0) return false;
  if (!WaitReadable(fd_, Clock::now() + timeout)) return false;
  char byte;
  ssize_t r = ::recv(fd_, &byte, 1, 0);
  return r == 0 || (r < 0 && errno == ECONNRESET);
}

std::optional<std::string> ConsoleConnection::ReadUntilClose(milliseconds timeout) {
  if (fd_ < 0) return std::nullopt;
  auto deadline = Clock::now() + timeout;
  std::string out;
  char buffer[65536];
  for (;;) {
    if (!WaitReadable(fd_, deadline)) return std::nullopt;
    ssize_t r = ::recv(fd_, buffer, sizeof buffer, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 || (r < 0 && errno == ECONNRESET)) return out;
    if (r < 0) return std::nullopt;
    out.append(buffer, static_cast<std::size_t>(r));
  }
}

// ---- TestConsole

TestConsole::TestConsole(std::string localAddress, std::uint16_t serverPort, std::uint16_t pushPort,
                         std::string serverAddress)
    : local_(std::move(localAddress)),
      server_(std::move(serverAddress)),
      serverPort_(serverPort),
      pushPort_(pushPort) {}

TestConsole::~TestConsole() { StopPushListener(); }

ConsoleConnection TestConsole::RequestRaw(std::string_view commandField) {
  ConsoleConnection c;
  if (c.Open(local_, server_, serverPort_)) c.Send(commandField);
  return c;
}

ConsoleConnection TestConsole::Request(char letter) {
  return RequestRaw(ConsoleFieldBytes(std::string(1, letter), 2));
}

std::optional<LoginReplyData> TestConsole::Login(std::string_view user, std::string_view password) {
  ConsoleConnection c;
  if (!c.Open(local_, server_, serverPort_) || !c.Send(EncodeLoginRequest({std::string(user), std::string(password)})))
    return std::nullopt;
  LoginReplyData d;
  bool ok = true;
  auto field = [&](std::size_t width) -> std::string {
    if (!ok) return {};
    auto f = c.ReadField(width);
    if (!f) ok = false;
    return f.value_or("");
  };
  auto count = [&]() -> std::size_t {
    std::string text = field(10);
    if (!ok || text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) {
      ok = false;
      return 0;
    }
    return static_cast<std::size_t>(std::stoul(text));
  };
  auto group = [&](LoginReplyData::Group& g, std::vector<std::size_t> widths) {
    std::size_t n = count();
    for (std::size_t i = 0; ok && i < n; ++i) {
      std::vector<std::string> entry;
      for (std::size_t w : widths) entry.push_back(field(w));
      g.push_back(std::move(entry));
    }
  };
  auto codecs = [&](std::vector<LoginCodec>& list) {
    for (std::size_t guard = 0; ok && guard < 1000; ++guard) {
      std::string sentinel = field(3);
      if (sentinel == "no") return;
      if (sentinel != "yes") {
        ok = false;
        return;
      }
      LoginCodec codec;
      for (auto& f : codec.format) f = field(10);
      codec.name = field(100);
      list.push_back(std::move(codec));
    }
  };

  d.result = field(1);
  if (!ok) return std::nullopt;
  if (d.result != "1") {
    d.closedAfter = c.ClosedWithoutData();
    return d;
  }
  std::size_t languages = count();
  for (std::size_t i = 0; ok && i < languages; ++i) d.languageNames.push_back(field(30));
  std::size_t texts = count();
  for (std::size_t i = 0; ok && i < texts; ++i) d.texts.push_back(field(90));
  std::size_t users = count();
  for (std::size_t i = 0; ok && i < users; ++i) {
    LoginUser u;
    u.name = field(100);
    u.password = field(100);
    u.active = field(1);
    u.onlineListening = field(1);
    u.allowedLines = field(500);
    u.changeSettings = field(1);
    u.deleteRecords = field(1);
    u.description = field(500);
    d.users.push_back(std::move(u));
  }
  std::size_t lines = count();
  for (std::size_t i = 0; ok && i < lines; ++i) {
    LoginLine l;
    l.online = field(1);
    l.serial = field(30);
    l.transferFlag = field(1);
    l.lineName = field(30);
    l.busy = field(1);
    l.hasCall = field(1);
    if (l.hasCall == "1") {
      l.number = field(40);
      l.shownNumber = field(40);
      l.direction = field(2);
    }
    l.qtMark = field(1);
    d.lines.push_back(std::move(l));
  }
  d.serviceAutoStart = field(1);
  d.startWithConsole = field(1);
  d.trey = field(1);
  d.storageFolder = field(500);
  d.databaseMode = field(1);
  d.databaseFolder = field(500);
  d.reserved = field(1);
  d.minCallSeconds = field(10);
  d.keepDays = field(10);
  d.folderLimitPercent = field(10);
  d.syncMode = field(10);
  d.winTariffFolder = field(500);
  d.recordFilterMode = field(10);
  d.exceptNumbers = field(500);
  d.onlyNumbers = field(500);
  d.separateTransferFiles = field(10);
  d.ctiLogging = field(1);
  d.hiddenExtensions = field(500);
  for (auto& f : d.qtFormat) f = field(10);
  for (auto& f : d.otherFormat) f = field(10);
  codecs(d.qtCodecs);
  codecs(d.otherCodecs);
  std::vector<std::size_t> qms(5, 30);
  qms.insert(qms.end(), {2, 2});
  qms.insert(qms.end(), 11, 30);
  group(d.qms, qms);
  std::vector<std::size_t> qt4(7, 30);
  qt4.push_back(2);
  qt4.insert(qt4.end(), 8, 500);
  qt4.insert(qt4.end(), 4, 2);
  group(d.qt4, qt4);
  std::vector<std::size_t> qbx(7, 30);
  qbx.insert(qbx.end(), {2, 2});
  group(d.qbx, qbx);
  std::vector<std::size_t> qcx(7, 30);
  qcx.push_back(2);
  group(d.qcx, qcx);
  group(d.qb, {30, 3, 3, 1, 1});
  group(d.qt, {30, 1});
  group(d.qc, {30, 1});
  d.sqlServer = field(50);
  d.windowsAuth = field(1);
  d.sqlUser = field(50);
  d.sqlPassword = field(50);
  if (!ok) return std::nullopt;
  d.closedAfter = c.ClosedWithoutData();
  return d;
}

std::optional<std::array<std::string, 2>> TestConsole::Probe(std::string_view text1, std::string_view text2) {
  ConsoleConnection c = Request('w');
  if (!c.SendField(text1, 30)) return std::nullopt;
  auto a1 = c.ReadBytes(10);
  if (!a1 || !c.SendField(text2, 20)) return std::nullopt;
  auto a2 = c.ReadBytes(10);
  if (!a2) return std::nullopt;
  return std::array<std::string, 2>{*a1, *a2};
}

bool TestConsole::Logout() {
  ConsoleConnection c = Request('j');
  return c.ClosedWithoutData();
}

bool TestConsole::Restart() {
  ConsoleConnection c = Request('5');
  return c.ClosedWithoutData();
}

// ---- push listener

void TestConsole::SetPushLayout(char letter, std::vector<std::size_t> widths, bool acknowledged) {
  MutexLock lock(mutex_);
  layouts_[letter] = {std::move(widths), acknowledged};
}

bool TestConsole::StartPushListener(PushMode mode) {
  StopPushListener();
  mode_ = mode;
  sockaddr_in addr{};
  if (!MakeAddress(local_, pushPort_, addr)) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (pipe2(wakePipe_, O_CLOEXEC) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  listener_ = std::thread([this] { ListenLoop(); });
  return true;
}

void TestConsole::StopPushListener() {
  if (!listener_.joinable()) return;
  char b = 1;
  (void)!::write(wakePipe_[1], &b, 1);
  listener_.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  listenFd_ = wakePipe_[0] = wakePipe_[1] = -1;
}

void TestConsole::ListenLoop() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    int n = poll(p, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || p[1].revents) return;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    HandlePush(fd);
    ::close(fd);
  }
}

void TestConsole::HandlePush(int fd) {
  auto readExact = [&](std::size_t n, milliseconds timeout, std::string& out) {
    auto deadline = Clock::now() + timeout;
    std::size_t start = out.size();
    out.resize(start + n);
    std::size_t got = 0;
    while (got < n) {
      if (!WaitReadable(fd, deadline)) break;
      ssize_t r = ::recv(fd, out.data() + start + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    out.resize(start + got);
    return got == n;
  };
  std::string letterField;
  if (!readExact(2, milliseconds(5000), letterField)) return;
  ReceivedPush push;
  push.letter = ConsoleFieldText(letterField).empty() ? '\0' : ConsoleFieldText(letterField)[0];
  std::optional<Layout> layout;
  {
    MutexLock lock(mutex_);
    if (auto it = layouts_.find(push.letter); it != layouts_.end()) layout = it->second;
  }
  bool acknowledged = true;
  if (layout) {
    acknowledged = layout->acknowledged;
    for (std::size_t w : layout->widths) {
      std::size_t before = push.raw.size();
      if (!readExact(w, milliseconds(5000), push.raw)) return;
      push.fields.push_back(ConsoleFieldText(std::string_view(push.raw).substr(before)));
    }
  } else {
    // No layout: everything until 200 ms of quiet or the close.
    char buffer[4096];
    while (WaitReadable(fd, Clock::now() + milliseconds(200))) {
      ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
      if (r <= 0) {
        acknowledged = false;
        break;
      }
      push.raw.append(buffer, static_cast<std::size_t>(r));
    }
    push.fields.push_back(push.raw);
  }
  push.at = Clock::now();
  if (mode_ == PushMode::NeverAnswer) {
    // Hold the connection until the server gives up on it.
    char b;
    while (WaitReadable(fd, Clock::now() + milliseconds(60000)) && ::recv(fd, &b, 1, 0) > 0) {
    }
  } else if (acknowledged) {
    ::send(fd, "1", 1, MSG_NOSIGNAL);
  }
  MutexLock lock(mutex_);
  pushes_.push_back(std::move(push));
  changed_.NotifyAll();
}

std::vector<ReceivedPush> TestConsole::Pushes() const {
  MutexLock lock(mutex_);
  return pushes_;
}

bool TestConsole::WaitForPushes(std::size_t count, milliseconds timeout) const {
  const auto until = Clock::now() + timeout;
  MutexLock lock(mutex_);
  while (pushes_.size() < count)
    if (!changed_.WaitUntil(mutex_, until)) return pushes_.size() >= count;
  return true;
}

// ---- BlackHolePort

BlackHolePort::BlackHolePort(const std::string& address, std::uint16_t port) {
  sockaddr_in addr{};
  if (!MakeAddress(address, port, addr)) return;
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 0) != 0)
    return;
  socklen_t size = sizeof addr;
  if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return;
  port_ = ntohs(addr.sin_port);
  // One connection fills a queue of backlog 0; the kernel then drops further SYNs.
  fillerFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ok_ = connect(fillerFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

BlackHolePort::~BlackHolePort() {
  if (fillerFd_ >= 0) ::close(fillerFd_);
  if (listenFd_ >= 0) ::close(listenFd_);
}

}  // namespace vl::test
