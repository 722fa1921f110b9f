// A small builder of the frames the capture reads (Ethernet II, IPv4 with a 20-byte header, UDP
// or TCP, ARP) and of RTP packets, written from the RFCs' layouts and not from the service's
// reader; and capture files written through libpcap's own dumper.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/MakerAddress.h"

namespace vl::test {

using FrameBytes = std::vector<std::uint8_t>;
using Mac = std::array<std::uint8_t, 6>;
using Ip4 = std::array<std::uint8_t, 4>;

FrameBytes ToBytes(std::string_view text);

struct Station {
  Mac mac{};
  Ip4 ip{};
  std::uint16_t port = 0;
};

// Ethernet II + IPv4 + UDP carrying payload; the UDP length counts header and payload. The
// trailer follows the datagram (a recorder's two addresses behind forwarded audio).
FrameBytes UdpFrame(const Station& from, const Station& to, std::span<const std::uint8_t> payload,
               std::span<const std::uint8_t> trailer = {});
// The same with a 20-byte TCP header in place of UDP (signalling on port 1720).
FrameBytes TcpFrame(const Station& from, const Station& to, std::span<const std::uint8_t> payload,
               std::span<const std::uint8_t> trailer = {});
// A gratuitous ARP request announcing senderIp at senderMac.
FrameBytes ArpAnnounce(const Mac& senderMac, const Ip4& senderIp);

struct RtpHeader {
  std::uint8_t payloadType = 8;
  bool marker = false;
  std::uint16_t sequence = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t ssrc = 0x11223344;
  std::vector<std::uint32_t> csrc;
  std::vector<std::uint32_t> extension;  // words after the 4-byte extension header; empty: no X bit
  bool withExtension = false;
};
// RFC 3550 section 5.1 and 5.3.1.
FrameBytes RtpPacket(const RtpHeader& header, std::span<const std::uint8_t> payload);

// A recorder's address trailer: the call's first address, then its second.
FrameBytes AddressTrailer(const Ip4& a, const Ip4& b);

// A capture file of Ethernet frames (libpcap's dumper), frames 20 ms apart.
void WriteCaptureFile(const std::filesystem::path& file, const std::vector<FrameBytes>& frames);
// Every whole frame of a capture file, read by libpcap; none when it does not open.
std::vector<FrameBytes> ReadCaptureFile(const std::filesystem::path& file);

// Frames given one at a time to a program that reads them as a capture file: a FIFO at path,
// its header written at once, each frame flushed as it is sent. Closing ends the reader's file.
class FrameFeed {
 public:
  explicit FrameFeed(std::filesystem::path path);
  ~FrameFeed();
  FrameFeed(const FrameFeed&) = delete;
  FrameFeed& operator=(const FrameFeed&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  void Send(const FrameBytes& frame);
  void Close();

 private:
  std::filesystem::path path_;
  void* dead_ = nullptr;    // pcap_t
  void* dumper_ = nullptr;  // pcap_dumper_t
};

}  // namespace vl::test
