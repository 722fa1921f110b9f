// One recorder on the emulator bus: its socket in the bus folder, named by its serial, the
// host's connection to it, the bytes it streams and the bytes it was sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Mutex.h"
#include "tools/recorder-emulator/StreamSource.h"

namespace vl::emu {

struct DeviceOptions {
  std::uint64_t bytesPerSecond = 0;  // 0: as fast as the host reads
  std::size_t chunkBytes = 4096;     // the most asked of the source at once when not paced
  bool unplugAtEnd = false;          // unplug once the stream has ended and all of it went out
  // What the link holds between recorder and host (the converter's and the driver's buffers):
  // the recorder runs at most about this far ahead of the host's reads, so what it sends after
  // a command (an answer) reaches the host within a few kilobytes.
  int linkBytes = 8192;
  // What the host wrote is kept up to this many of its last bytes (a QT4 playing messages is
  // sent 34 kB a second for as long as it runs).
  std::size_t keptReceived = 4 * 1024 * 1024;
};

class EmulatedDevice {
 public:
  EmulatedDevice(std::filesystem::path busFolder, std::string serial, std::unique_ptr<StreamSource> source,
                 DeviceOptions options = {});
  ~EmulatedDevice();  // unplugs
  EmulatedDevice(const EmulatedDevice&) = delete;
  EmulatedDevice& operator=(const EmulatedDevice&) = delete;

  // Creates the listening socket (the bus folder too, when missing; a stale socket of the same
  // serial is replaced) and starts serving. False with a reason when the serial cannot name a
  // socket there, another player holds it, or the socket cannot be made. Once only.
  bool Attach(std::string& error);
  // Removes the socket and closes the host's connection: the host's next read fails.
  // Idempotent; also what the destructor does.
  void Unplug();

  bool IsAttached() const;
  bool HostConnected() const;
  bool StreamEnded() const;  // the source ended and every byte of it went out
  std::uint64_t BytesSent() const;
  // What the host wrote, over all its connections, in order: the last keptReceived bytes.
  std::vector<std::uint8_t> Received() const;
  // How many bytes the host wrote in all, kept or not.
  std::uint64_t ReceivedTotal() const;

  // Each waits until its condition holds or the time-out passes; returns whether it holds.
  bool WaitForHost(std::chrono::milliseconds timeout) const;
  // Until the host has written `bytes` in all.
  bool WaitForReceived(std::size_t bytes, std::chrono::milliseconds timeout) const;
  bool WaitUntilUnplugged(std::chrono::milliseconds timeout) const;

  const std::string& Serial() const { return serial_; }
  const std::filesystem::path& SocketPath() const { return socketPath_; }

 private:
  void Run();

  const std::filesystem::path busFolder_;
  const std::string serial_;
  const std::unique_ptr<StreamSource> source_;  // touched by the serving thread only
  const DeviceOptions options_;
  std::filesystem::path socketPath_;

  bool attachCalled_ = false;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::uint64_t socketDev_ = 0, socketIno_ = 0;  // to remove our socket file and no other
  std::thread thread_;

  mutable Mutex mutex_;
  mutable ConditionVariable changed_;
  bool attached_ GUARDED_BY(mutex_) = false;
  bool hostConnected_ GUARDED_BY(mutex_) = false;
  bool streamEnded_ GUARDED_BY(mutex_) = false;
  std::uint64_t bytesSent_ GUARDED_BY(mutex_) = 0;
  std::vector<std::uint8_t> received_ GUARDED_BY(mutex_);
  std::uint64_t receivedTotal_ GUARDED_BY(mutex_) = 0;
};

}  // namespace vl::emu
