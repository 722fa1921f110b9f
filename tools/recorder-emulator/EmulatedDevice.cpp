#include "tools/recorder-emulator/EmulatedDevice.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/platform/EmulatorUsbBus.h"
#include "common/platform/UnixListeners.h"
#include "tools/recorder-emulator/Pacer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl::emu {
namespace {

using Clock = std::chrono::steady_clock;

// How often a paced or idle device looks at its source again.
constexpr auto kStep = 10ms;

sockaddr_un SocketAddress(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);  // length checked by the caller
  return addr;
}

// Whether some process listens on the socket at path.
bool HasListener(const fs::path& path) {
  if (auto listeners = ReadUnixListeners())
    return std::find(listeners->begin(), listeners->end(), path.native()) != listeners->end();
  // Without the kernel's table, ask the socket itself.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr = SocketAddress(path);
  bool live = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return live;
}

}  // namespace

EmulatedDevice::EmulatedDevice(fs::path busFolder, std::string serial, std::unique_ptr<StreamSource> source,
                               DeviceOptions options)
    : busFolder_(std::move(busFolder)), serial_(std::move(serial)), source_(std::move(source)), options_(options) {}

EmulatedDevice::~EmulatedDevice() { Unplug(); }

bool EmulatedDevice::Attach(std::string& error) {
  if (attachCalled_) {
    error = "a device attaches once";
    return false;
  }
  attachCalled_ = true;
  if (!source_) {
    error = "no stream source";
    return false;
  }
  if (!IsEmulatorSocketName(busFolder_, serial_)) {
    error = "serial \"" + serial_ + "\" cannot name a device socket in " + busFolder_.string();
    return false;
  }
  std::error_code ec;
  fs::create_directories(busFolder_, ec);
  // The canonical path is what the bus finds among the kernel's listeners.
  fs::path folder = fs::canonical(busFolder_, ec);
  if (ec) {
    error = busFolder_.string() + ": " + ec.message();
    return false;
  }
  if (!IsEmulatorSocketName(folder, serial_)) {
    error = "socket path too long in " + folder.string();
    return false;
  }
  socketPath_ = folder / serial_;

  struct stat st;
  if (lstat(socketPath_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error = socketPath_.string() + " exists and is not a socket";
      return false;
    }
    if (HasListener(socketPath_)) {
      error = serial_ + " is already attached by another player";
      return false;
    }
    unlink(socketPath_.c_str());  // left behind by a player that died
  }

  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un addr = SocketAddress(socketPath_);
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      lstat(socketPath_.c_str(), &st) != 0 || listen(listenFd_, 8) != 0) {
    error = socketPath_.string() + ": " + std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socketDev_ = st.st_dev;
  socketIno_ = st.st_ino;
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    error = std::string("eventfd: ") + std::strerror(errno);
    unlink(socketPath_.c_str());
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  {
    MutexLock lock(mutex_);
    attached_ = true;
  }
  thread_ = std::thread(&EmulatedDevice::Run, this);
  return true;
}

void EmulatedDevice::Unplug() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (wakeFd_ >= 0) close(wakeFd_);
  wakeFd_ = -1;
}

void EmulatedDevice::Run() {
  int host = -1;
  std::vector<std::uint8_t> pending;
  std::size_t pendingSent = 0;
  bool ended = false;
  std::optional<Pacer> pacer;
  if (options_.bytesPerSecond > 0) pacer.emplace(options_.bytesPerSecond);
  Clock::time_point nextFill = Clock::now();
  std::vector<std::uint8_t> incoming(65536);

  auto dropHost = [&] {
    close(host);
    host = -1;
    pending.clear();  // what the host did not take is lost with it, as on a real link
    pendingSent = 0;
    MutexLock lock(mutex_);
    hostConnected_ = false;
    changed_.NotifyAll();
  };

  for (;;) {
    Clock::time_point now = Clock::now();
    if (host >= 0 && pendingSent == pending.size() && !ended && now >= nextFill) {
      pending.clear();
      pendingSent = 0;
      std::size_t budget = pacer ? pacer->Due(now) : std::max<std::size_t>(options_.chunkBytes, 1);
      if (budget > 0) {
        ended = !source_->Produce(budget, pending);
        if (pacer) pacer->Sent(pending.size());
      }
      nextFill = pacer || pending.empty() ? now + kStep : now;
    }

    while (host >= 0 && pendingSent < pending.size()) {
      ssize_t n = send(host, pending.data() + pendingSent, pending.size() - pendingSent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        pendingSent += static_cast<std::size_t>(n);
        MutexLock lock(mutex_);
        bytesSent_ += static_cast<std::uint64_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        dropHost();
      }
    }

    if (ended && pendingSent == pending.size()) {
      {
        MutexLock lock(mutex_);
        if (!streamEnded_) {
          streamEnded_ = true;
          changed_.NotifyAll();
        }
      }
      if (options_.unplugAtEnd) break;
    }

    pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {host, POLLIN, 0}};
    nfds_t count = host >= 0 ? 3 : 2;
    if (pendingSent < pending.size()) fds[2].events |= POLLOUT;
    int timeout = -1;
    if (host >= 0 && pendingSent == pending.size() && !ended) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextFill - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(wait, 0, 1000));
    }
    if (poll(fds, count, timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;  // unplug asked

    // The host first: one that closed and opened again must find its old connection gone.
    if (count == 3 && host >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      for (;;) {
        ssize_t n = recv(host, incoming.data(), incoming.size(), MSG_DONTWAIT);
        if (n > 0) {
          std::span<const std::uint8_t> bytes(incoming.data(), static_cast<std::size_t>(n));
          {
            MutexLock lock(mutex_);
            received_.insert(received_.end(), bytes.begin(), bytes.end());
            receivedTotal_ += bytes.size();
            // Cut back to the limit only once it is well past, so the copy is seldom.
            if (received_.size() > 2 * options_.keptReceived)
              received_.erase(received_.begin(),
                              received_.end() - static_cast<std::ptrdiff_t>(options_.keptReceived));
            changed_.NotifyAll();
          }
          source_->HostWrote(bytes);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        dropHost();  // the host closed the device, or the link broke
        break;
      }
    }

    if (fds[1].revents & POLLIN) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0 && host >= 0) {
        close(fd);  // one host at a time: a second opener finds the device gone
      } else if (fd >= 0) {
        host = fd;
        setsockopt(host, SOL_SOCKET, SO_SNDBUF, &options_.linkBytes, sizeof options_.linkBytes);
        pending.clear();
        pendingSent = 0;
        nextFill = Clock::now();
        if (pacer) pacer->Restart(nextFill);
        MutexLock lock(mutex_);
        hostConnected_ = true;
        changed_.NotifyAll();
      }
    }
  }

  // Unplug: the socket goes first, so no new host connects while the old one is cut.
  struct stat st;
  if (lstat(socketPath_.c_str(), &st) == 0 && st.st_dev == socketDev_ && st.st_ino == socketIno_)
    unlink(socketPath_.c_str());
  if (host >= 0) close(host);
  close(listenFd_);
  listenFd_ = -1;
  MutexLock lock(mutex_);
  attached_ = false;
  hostConnected_ = false;
  changed_.NotifyAll();
}

bool EmulatedDevice::IsAttached() const {
  MutexLock lock(mutex_);
  return attached_;
}

bool EmulatedDevice::HostConnected() const {
  MutexLock lock(mutex_);
  return hostConnected_;
}

bool EmulatedDevice::StreamEnded() const {
  MutexLock lock(mutex_);
  return streamEnded_;
}

std::uint64_t EmulatedDevice::BytesSent() const {
  MutexLock lock(mutex_);
  return bytesSent_;
}

std::vector<std::uint8_t> EmulatedDevice::Received() const {
  MutexLock lock(mutex_);
  if (received_.size() <= options_.keptReceived) return received_;
  return {received_.end() - static_cast<std::ptrdiff_t>(options_.keptReceived), received_.end()};
}

std::uint64_t EmulatedDevice::ReceivedTotal() const {
  MutexLock lock(mutex_);
  return receivedTotal_;
}

// Each tests its condition under the lock, where the lock check sees it held.
bool EmulatedDevice::WaitForHost(std::chrono::milliseconds timeout) const {
  const auto until = Clock::now() + timeout;
  MutexLock lock(mutex_);
  while (!hostConnected_)
    if (!changed_.WaitUntil(mutex_, until)) return hostConnected_;
  return true;
}

bool EmulatedDevice::WaitForReceived(std::size_t bytes, std::chrono::milliseconds timeout) const {
  const auto until = Clock::now() + timeout;
  MutexLock lock(mutex_);
  while (receivedTotal_ < bytes)
    if (!changed_.WaitUntil(mutex_, until)) return receivedTotal_ >= bytes;
  return true;
}

bool EmulatedDevice::WaitUntilUnplugged(std::chrono::milliseconds timeout) const {
  const auto until = Clock::now() + timeout;
  MutexLock lock(mutex_);
  while (attached_)
    if (!changed_.WaitUntil(mutex_, until)) return !attached_;
  return true;
}

}  // namespace vl::emu
