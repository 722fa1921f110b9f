// The packet capture: every Ethernet frame of every interface (or of the capture files of
// $VOCALON_PCAP_FILES) is walked once by fixed byte positions in HandlePacket. From the frames
// the service learns where the maker's network recorders are (ARP announcements and their own
// datagrams), hands the audio datagrams of network QT4, QBX and QCX recorders to their objects,
// the SIP, MGCP and H.225.0 signalling to IpNumbers and the forwarded RTP audio to the IP-call
// channels.
//
// Frame positions (Ethernet II, a 20-byte IPv4 header, then UDP; nothing else is checked):
//   12..13 EtherType (08 06: ARP)   22..27 ARP sender hardware address   28..31 ARP sender IPv4
//   26..29 source IPv4   30..33 destination IPv4   34..35, 36..37 ports   38..39 UDP length
//   42.. UDP payload: RTP header (12 + 4 x CC bytes, the extension behind it with the X bit),
//   the audio, and behind the datagram the recorder's two call addresses (8 bytes).
// Every position is read through FrameReader: a short or lying frame ends its own handling.
//
// Locks: PacketMutex makes the walks of all interfaces one after another (the device-datagram
// sampling is shared); inside it NetDevicesMutex, the objects' lock and ChannelsMutex are taken
// one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"
#include "common/platform/PacketCapture.h"
#include "common/platform/TThread.h"
#include "service/QmsFrameSink.h"
#include "service/RenFileThread.h"

namespace vl {

class IpCalls;
class NetRecorders;
class NetworkDevices;
class Q7yAccess;

class PacketHandler {
 public:
  struct Targets {
    NetworkDevices* net = nullptr;
    NetRecorders* recorders = nullptr;  // the network QT4, QBX and QCX objects
    IpCalls* calls = nullptr;
    Q7yAccess* q7y = nullptr;  // Q7Y announcements and answers
    // A frame to this destination was seen: the QT4 voice senders there may send on.
    std::function<void(std::span<const std::uint8_t, 4>)> releaseVoice;
    std::filesystem::path managerFolder;
    Clock* clock = &SystemClock::Instance();
  };

  explicit PacketHandler(Targets targets) : targets_(std::move(targets)) {}

  // through: the capture the frame came from, which sends what the walk answers (none: a frame
  // handed over another way, to which nothing is sent).
  void HandlePacket(std::span<const std::uint8_t> frame, const std::shared_ptr<PacketCapture>& through = nullptr)
      EXCLUDES(PacketMutex);
  // One frame a QMS recorder sent over USB (two bytes, then a UDP datagram and the call's two
  // addresses): signalling to the parsers, RTP to the IP-call channels under serial. The UDP
  // length is read whole and checked against the frame; SIP is told by its destination port.
  void ParseQMSFrame(std::span<const std::uint8_t> frame, const std::string& serial) EXCLUDES(PacketMutex);

 private:
  void Announcement(std::span<const std::uint8_t> frame, std::int32_t now,
                    const std::shared_ptr<PacketCapture>& through) REQUIRES(PacketMutex);
  void Walk(std::span<const std::uint8_t> frame, std::int32_t now) REQUIRES(PacketMutex);

  Targets targets_;
  Mutex PacketMutex;
  std::chrono::milliseconds frameTime_ GUARDED_BY(PacketMutex){0};  // the clock when the frame came
  int sampling_ GUARDED_BY(PacketMutex) = 0;
  bool firstDatagram_ GUARDED_BY(PacketMutex) = true;
};

// A QMS thread's sink: its frames go to the walk under the device's serial.
class QmsCallFrames final : public QmsFrameSink {
 public:
  QmsCallFrames(PacketHandler& packets, std::string serial) : packets_(packets), serial_(std::move(serial)) {}
  void ParseQMSFrame(std::span<const std::uint8_t> frame) override { packets_.ParseQMSFrame(frame, serial_); }

 private:
  PacketHandler& packets_;
  const std::string serial_;
};

class SnifferThread;

// Opens the capture on the first source and starts one SnifferThread for every further one.
// Runs until the service stops; a capture file is read once to its end.
class Sniffer final : public TThread {
 public:
  Sniffer(PacketHandler& handler, LogSink log);
  ~Sniffer() override;

  // Frames handed to HandlePacket so far, and whether every source has ended (files read).
  std::size_t Frames() const { return frames_.load(); }
  bool AllEnded() const { return started_.load() && ended_.load() == sources_.load(); }

  // One source to its end or the stop: opened, frames walked, the end logged.
  void Capture(const CaptureSource& source, std::stop_token stop);

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  PacketHandler& handler_;
  LogSink log_;
  Mutex threadsMutex_;
  std::vector<std::unique_ptr<SnifferThread>> threads_ GUARDED_BY(threadsMutex_);
  std::atomic<std::size_t> frames_{0}, sources_{0}, ended_{0};
  std::atomic<bool> started_{false};
};

class SnifferThread final : public TThread {
 public:
  SnifferThread(Sniffer& sniffer, CaptureSource source) : sniffer_(sniffer), source_(std::move(source)) {}
  ~SnifferThread() override { TerminateAndWait(); }

 protected:
  void Execute() override { sniffer_.Capture(source_, StopToken()); }

 private:
  Sniffer& sniffer_;
  CaptureSource source_;
};

}  // namespace vl
