#include "common/platform/EmulatorUsbBus.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>

#include "common/platform/UnixListeners.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline for poll(); -1 waits without limit.
int PollTimeout(bool limited, Clock::time_point deadline) {
  if (!limited) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

class EmulatorPort : public UsbPort {
 public:
  explicit EmulatorPort(int fd) : fd_(fd) {}
  ~EmulatorPort() override { Close(); }

  UsbStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override {
    readTimeout_ = std::chrono::milliseconds(readMs);
    writeTimeout_ = std::chrono::milliseconds(writeMs);
    return UsbStatus::Ok;
  }
  // The line settings belong to the real converter; here there is no line to set.
  UsbStatus SetDataCharacteristics(UsbWordLength, UsbStopBits, UsbParity) override {
    return UsbStatus::Ok;
  }
  UsbStatus SetBaudRate(std::uint32_t) override { return UsbStatus::Ok; }
  UsbStatus SetUsbParameters(std::uint32_t, std::uint32_t) override { return UsbStatus::Ok; }

  UsbStatus Read(void* buffer, std::size_t n, std::size_t& bytesRead) override {
    if (fd_ < 0) return UsbStatus::InvalidHandle;
    if (lost_) return UsbStatus::IoError;
    auto* out = static_cast<unsigned char*>(buffer);
    bool limited = readTimeout_.count() > 0;
    Clock::time_point deadline = Clock::now() + readTimeout_;
    while (bytesRead < n) {
      pollfd p{fd_, POLLIN, 0};
      int ready = poll(&p, 1, PollTimeout(limited, deadline));
      if (ready < 0) {
        if (errno == EINTR) continue;
        lost_ = true;
        break;
      }
      if (ready == 0) break;  // time-out
      ssize_t got = recv(fd_, out + bytesRead, n - bytesRead, MSG_DONTWAIT);
      if (got > 0) {
        bytesRead += static_cast<std::size_t>(got);
      } else if (got == 0) {
        lost_ = true;  // the player hung up: unplugged
        break;
      } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        lost_ = true;
        break;
      }
    }
    // What arrived before the device went is still delivered; the next read reports the loss.
    return lost_ && bytesRead == 0 ? UsbStatus::IoError : UsbStatus::Ok;
  }

  UsbStatus Write(const void* data, std::size_t n, std::size_t& bytesWritten) override {
    if (fd_ < 0) return UsbStatus::InvalidHandle;
    if (lost_) return UsbStatus::IoError;
    auto* in = static_cast<const unsigned char*>(data);
    bool limited = writeTimeout_.count() > 0;
    Clock::time_point deadline = Clock::now() + writeTimeout_;
    while (bytesWritten < n) {
      ssize_t sent = send(fd_, in + bytesWritten, n - bytesWritten, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        bytesWritten += static_cast<std::size_t>(sent);
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd_, POLLOUT, 0};
        int ready = poll(&p, 1, PollTimeout(limited, deadline));
        if (ready == 0) break;  // time-out
        if (ready > 0 || errno == EINTR) continue;
      }
      lost_ = true;
      return UsbStatus::IoError;
    }
    return UsbStatus::Ok;
  }

  UsbStatus Close() override {
    if (fd_ < 0) return UsbStatus::InvalidHandle;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? UsbStatus::Ok : UsbStatus::IoError;
  }

 private:
  int fd_;
  bool lost_ = false;
  std::chrono::milliseconds readTimeout_{0};
  std::chrono::milliseconds writeTimeout_{0};
};

bool IsSocket(const fs::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool IsEmulatorSocketName(const fs::path& folder, std::string_view name) {
  if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return false;
  sockaddr_un addr;
  return (folder / name).native().size() < sizeof(addr.sun_path);
}

EmulatorUsbBus::EmulatorUsbBus(fs::path folder) : folder_(std::move(folder)) {}

UsbStatus EmulatorUsbBus::ListDevices(std::vector<UsbDeviceInfo>& devices) {
  devices.clear();
  std::error_code ec;
  std::set<std::string> sockets;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (IsEmulatorSocketName(folder_, name) && IsSocket(it->path())) sockets.insert(name);
  }
  if (ec && ec != std::errc::no_such_file_or_directory) return UsbStatus::IoError;

  std::optional<std::vector<std::string>> listeners = ReadUnixListeners();
  if (listeners) {
    // A listener is ours when its path names one of our sockets; players bind by absolute
    // path, possibly through another spelling of the folder.
    fs::path canonicalFolder = fs::weakly_canonical(folder_, ec);
    std::map<fs::path, bool> sameFolder;
    std::set<std::string> live;
    for (const std::string& listener : *listeners) {
      fs::path path(listener);
      std::string name = path.filename().string();
      if (!sockets.count(name)) continue;
      fs::path parent = path.parent_path();
      auto [known, fresh] = sameFolder.try_emplace(parent, false);
      if (fresh) known->second = parent == folder_ || fs::weakly_canonical(parent, ec) == canonicalFolder;
      if (known->second) live.insert(name);
    }
    sockets = std::move(live);
  }
  for (const std::string& name : sockets) devices.push_back({name, {}});
  return UsbStatus::Ok;
}

UsbStatus EmulatorUsbBus::OpenBySerial(std::string_view serial, UsbDevice& device) {
  device.Close();
  if (!IsEmulatorSocketName(folder_, serial)) return UsbStatus::DeviceNotFound;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = (folder_ / serial).native();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return UsbStatus::InsufficientResources;
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  } while (rc < 0 && errno == EINTR);
  if (rc < 0 && errno == EISCONN) rc = 0;  // completed while a retry was under way
  if (rc < 0) {
    int err = errno;
    ::close(fd);
    // No socket, or a socket nobody listens on any more: no such device attached.
    if (err == ENOENT || err == ECONNREFUSED || err == ENOTSOCK || err == ENOTDIR)
      return UsbStatus::DeviceNotFound;
    return UsbStatus::DeviceNotOpened;
  }
  device = UsbDevice(std::make_unique<EmulatorPort>(fd));
  return UsbStatus::Ok;
}

}  // namespace vl
