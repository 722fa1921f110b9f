// The voice senders of network QT4 recorders: one SendWavToQT4 thread per device, each sending
// the device's 162-byte voice datagrams to port 5522 of its address. All of them send from one
// UDP socket bound to port 5521, so every device sees the port it expects. Only one datagram per
// device is outstanding: the packet capture releases it when it sees it on the wire.
//
// Locks: the list mutex is taken before a sender's own; a sender's thread takes only its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Names.h"
#include "common/platform/Mutex.h"
#include "common/platform/Socket.h"
#include "common/platform/TThread.h"
#include "service/RenFileThread.h"

namespace vl {

inline constexpr std::size_t kNetVoiceFrameSize = 162;

// The ports of the voice datagrams: 5521 here, 5522 on the device, unless the environment sets
// others (names::kQt4VoicePortEnv, kQt4DevicePortEnv).
struct VoicePorts {
  std::uint16_t local = names::kQt4VoicePort;
  std::uint16_t device = names::kQt4DevicePort;
  static VoicePorts FromEnvironment();
};

class SendWavToQT4 final : public TThread {
 public:
  // socket: the shared one, bound; null when it could not be made (nothing is sent).
  SendWavToQT4(std::string address, std::uint16_t port, UdpSocket* socket);
  ~SendWavToQT4() override;

  const std::string& Address() const { return address_; }
  // No datagram handed over and not yet released.
  bool IsReady() const EXCLUDES(mutex_);
  // Takes the datagram for sending; it is outstanding until Release.
  void Queue(std::span<const std::uint8_t, kNetVoiceFrameSize> datagram) EXCLUDES(mutex_);
  void Release() EXCLUDES(mutex_);
  // Datagrams sent so far (tests).
  std::uint64_t Sent() const EXCLUDES(mutex_);

 private:
  void Execute() override;
  void TerminatedSet() override;

  const std::string address_;
  const std::uint16_t port_;
  UdpSocket* const socket_;
  mutable Mutex mutex_;
  ConditionVariable queued_;
  std::array<std::uint8_t, kNetVoiceFrameSize> buffer_ GUARDED_BY(mutex_){};
  bool signalled_ GUARDED_BY(mutex_) = false;
  int outstanding_ GUARDED_BY(mutex_) = 0;
  std::uint64_t sent_ GUARDED_BY(mutex_) = 0;
};

class VoiceSenders {
 public:
  explicit VoiceSenders(VoicePorts ports = VoicePorts::FromEnvironment());
  ~VoiceSenders();  // stops every sender
  VoiceSenders(const VoiceSenders&) = delete;
  VoiceSenders& operator=(const VoiceSenders&) = delete;

  // Before the first Add (tests).
  void SetPorts(VoicePorts ports) EXCLUDES(mutex_);
  // A new sender for the device at address (dotted), started at once; the socket is bound by
  // the first (log: why it could not be). It lives as long as this list.
  SendWavToQT4& Add(const std::string& address, const LogSink& log) EXCLUDES(mutex_);
  // The packet capture saw a frame to destination: every sender of that address may send again.
  void Release(std::string_view destination) EXCLUDES(mutex_);
  // The same for every captured frame: nothing to do, and no lock taken, while there is no sender.
  void Release(std::span<const std::uint8_t, 4> destination) EXCLUDES(mutex_);
  // The port the shared socket is bound to; 0 while it is not.
  std::uint16_t LocalPort() const EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;  // VoiceSendersMutex
  VoicePorts ports_ GUARDED_BY(mutex_);
  UdpSocket socket_ GUARDED_BY(mutex_);
  bool bound_ GUARDED_BY(mutex_) = false;
  std::vector<std::unique_ptr<SendWavToQT4>> senders_ GUARDED_BY(mutex_);
  std::atomic<bool> any_{false};  // a sender was added (none is ever removed before the end)
};

}  // namespace vl
