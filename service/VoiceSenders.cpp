#include "service/VoiceSenders.h"

#include <charconv>
#include <cstdlib>

#include "common/DeviceConfigEncoding.h"
#include "common/Names.h"

namespace vl {
namespace {

void PortFromEnvironment(const char* name, std::uint16_t& port) {
  const char* text = std::getenv(name);
  if (!text) return;
  const std::string_view view(text);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (ec == std::errc() && end == view.data() + view.size() && value > 0 && value <= 65535)
    port = static_cast<std::uint16_t>(value);
}

}  // namespace

VoicePorts VoicePorts::FromEnvironment() {
  VoicePorts ports;
  PortFromEnvironment(names::kQt4VoicePortEnv, ports.local);
  PortFromEnvironment(names::kQt4DevicePortEnv, ports.device);
  return ports;
}

SendWavToQT4::SendWavToQT4(std::string address, std::uint16_t port, UdpSocket* socket)
    : address_(std::move(address)), port_(port), socket_(socket) {}

SendWavToQT4::~SendWavToQT4() { TerminateAndWait(); }

bool SendWavToQT4::IsReady() const {
  MutexLock lock(mutex_);
  return outstanding_ == 0;
}

void SendWavToQT4::Queue(std::span<const std::uint8_t, kNetVoiceFrameSize> datagram) {
  MutexLock lock(mutex_);
  std::copy(datagram.begin(), datagram.end(), buffer_.begin());
  outstanding_ = 1;
  signalled_ = true;
  queued_.NotifyOne();
}

void SendWavToQT4::Release() {
  MutexLock lock(mutex_);
  if (outstanding_ > 0) --outstanding_;
}

std::uint64_t SendWavToQT4::Sent() const {
  MutexLock lock(mutex_);
  return sent_;
}

void SendWavToQT4::TerminatedSet() {
  MutexLock lock(mutex_);
  queued_.NotifyAll();
}

void SendWavToQT4::Execute() {
  std::array<std::uint8_t, kNetVoiceFrameSize> datagram;
  for (;;) {
    {
      MutexLock lock(mutex_);
      while (!signalled_ && !Terminated()) queued_.Wait(mutex_, StopToken());
      if (Terminated()) return;
      signalled_ = false;
      datagram = buffer_;
    }
    // A failed send is not retried: the next frame follows within 5 ms.
    if (socket_ && !socket_->SendTo(std::span<const std::uint8_t>(datagram), address_, port_)) {
      MutexLock lock(mutex_);
      ++sent_;
    }
  }
}

VoiceSenders::VoiceSenders(VoicePorts ports) : ports_(ports) {}

VoiceSenders::~VoiceSenders() {
  std::vector<std::unique_ptr<SendWavToQT4>> senders;
  {
    MutexLock lock(mutex_);
    senders.swap(senders_);
  }
  senders.clear();  // each stops its thread
}

void VoiceSenders::SetPorts(VoicePorts ports) {
  MutexLock lock(mutex_);
  ports_ = ports;
}

SendWavToQT4& VoiceSenders::Add(const std::string& address, const LogSink& log) {
  MutexLock lock(mutex_);
  if (!bound_) {
    if (auto ec = socket_.Bind("", ports_.local)) {
      if (log)
        log(address, "Голосовые сообщения не отправляются: порт UDP " + std::to_string(ports_.local) + ": " +
                         ec.message());
    } else {
      bound_ = true;
    }
  }
  senders_.push_back(std::make_unique<SendWavToQT4>(address, ports_.device, bound_ ? &socket_ : nullptr));
  senders_.back()->Resume();
  any_.store(true, std::memory_order_release);
  return *senders_.back();
}

void VoiceSenders::Release(std::span<const std::uint8_t, 4> destination) {
  if (any_.load(std::memory_order_acquire)) Release(Ipv4Text(destination));
}

void VoiceSenders::Release(std::string_view destination) {
  MutexLock lock(mutex_);
  for (auto& sender : senders_)
    if (sender->Address() == destination) sender->Release();
}

std::uint16_t VoiceSenders::LocalPort() const {
  MutexLock lock(mutex_);
  return bound_ ? socket_.Port() : 0;
}

}  // namespace vl
