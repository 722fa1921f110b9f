// The IP-call channels: RTP audio that the maker's network recorders forward (from the packet
// capture, and from QMS recorders over USB) is attributed per stream pair to one of 40
// channels, collected per direction into one-second blocks and written as the left and right
// channel of a stereo recording in TempData named after the recorder and the channel (1..40).
// The numbers of the call (IpNumbers) go out as IP call data with the blocks.
//
// A channel's codec is the one of the frame that opened it; frames of another codec are
// ignored, so a block never outgrows its buffer. A channel is closed once 3000 ms pass without
// a packet of either direction; what each direction still holds is then written (the other
// side padded with silence) and the recording is finished (mark '0'). At the service's stop
// every channel is closed that way.
//
// Lock: ChannelsMutex guards the channels, their buffers and IpNumbers; a block is written
// under it (a second of audio, a few kilobytes). Taken after the form's PacketMutex, before
// NetDevicesMutex.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/platform/Mutex.h"
#include "common/platform/TThread.h"
#include "service/CaptureContext.h"
#include "service/IpNumbers.h"

namespace vl {

// One open channel.
struct ipinfo {
  int channel = 0;  // 0..39
  std::uint16_t PortA = 0, PortB = 0;  // source and destination port of the opening frame
  std::array<std::uint8_t, 4> AddressA{}, AddressB{};  // the two addresses it carried
  std::string FileName;  // full path of the recording; empty until its first block
  std::chrono::milliseconds LastPacket{0};
};

// The audio of one RTP packet as a recorder forwards it.
struct VoicePacket {
  std::array<std::uint8_t, 6> sourceHardware{};
  std::uint16_t sourcePort = 0, destinationPort = 0;
  std::array<std::uint8_t, 4> addressA{}, addressB{};  // the address trailer
  std::uint8_t payloadType = 0;
  std::span<const std::uint8_t> audio;
};

class IpCalls {
 public:
  static constexpr int kChannels = 40;
  static constexpr std::chrono::milliseconds kSilence{3000};

  IpCalls(CaptureContext context, std::vector<pai> extensions);
  ~IpCalls();

  // Payload types 8 (A-law), 18 (G.729) and 0 (mu-law) are recorded.
  static bool Recorded(std::uint8_t payloadType);

  void Sip(std::span<const std::uint8_t> data, std::span<const std::uint8_t, 6> sourceHardware) EXCLUDES(ChannelsMutex);
  void Mgcp(std::span<const std::uint8_t> data) EXCLUDES(ChannelsMutex);
  void Port1720(std::span<const std::uint8_t> data) EXCLUDES(ChannelsMutex);

  // serial: the recorder the audio came from; empty when it is no registered recorder (its
  // channel is kept but nothing is written). now: the clock's Now() when the packet came.
  void Voice(const VoicePacket& packet, const std::string& serial, std::chrono::milliseconds now)
      EXCLUDES(ChannelsMutex);

  // One pass of the closer: channels silent for more than 3000 ms are closed.
  void CloseSilent() EXCLUDES(ChannelsMutex);
  // Service stop: every channel writes what it holds and is closed.
  void CloseAll() EXCLUDES(ChannelsMutex);

  std::vector<ipinfo> IpChannels() const EXCLUDES(ChannelsMutex);
  std::vector<ipnumber> Numbers() const EXCLUDES(ChannelsMutex);

 private:
  struct Channel;

  int FindFreeChannel() const REQUIRES(ChannelsMutex);
  void Open(ipinfo info, std::uint8_t payloadType) REQUIRES(ChannelsMutex);
  // Writes count bytes of each direction interleaved (missing bytes are silence).
  void WriteBlock(ipinfo& info, Channel& c, std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                  const VoicePacket& packet) REQUIRES(ChannelsMutex);
  void Close(std::size_t index) REQUIRES(ChannelsMutex);

  CaptureContext context_;
  mutable Mutex ChannelsMutex;
  std::vector<ipinfo> channels_ GUARDED_BY(ChannelsMutex);
  // channels_[i]'s port pair (PortA, PortB) packed in one word: matched with one compare each,
  // without touching the channels themselves.
  std::vector<std::uint32_t> portPairs_ GUARDED_BY(ChannelsMutex);
  std::vector<std::unique_ptr<Channel>> state_ GUARDED_BY(ChannelsMutex);
  IpNumbers numbers_ GUARDED_BY(ChannelsMutex);
  bool saidFull_ GUARDED_BY(ChannelsMutex) = false;
};

// The closer of silent channels: one pass every 3000 ms until the service stops.
class StopQMSThread final : public TThread {
 public:
  StopQMSThread(IpCalls& calls, Clock& clock) : TThread(&clock), calls_(calls) {}
  ~StopQMSThread() override { TerminateAndWait(); }

 protected:
  void Execute() override;

 private:
  IpCalls& calls_;
};

}  // namespace vl
