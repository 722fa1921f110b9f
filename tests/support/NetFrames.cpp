#include "tests/support/NetFrames.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <sys/stat.h>

#include <cstdio>

#include <stdexcept>

namespace vl::test {
namespace {

void Put16(FrameBytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void Put32(FrameBytes& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v >> 16));
  Put16(out, static_cast<std::uint16_t>(v));
}
void Append(FrameBytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

FrameBytes Ethernet(const Mac& to, const Mac& from, std::uint16_t type) {
  FrameBytes out(14);
  std::copy(to.begin(), to.end(), out.begin());
  std::copy(from.begin(), from.end(), out.begin() + 6);
  out[12] = static_cast<std::uint8_t>(type >> 8);
  out[13] = static_cast<std::uint8_t>(type);
  return out;
}

// RFC 791: version 4, 20-byte header, the header checksum filled in.
void Ipv4(FrameBytes& out, const Ip4& from, const Ip4& to, std::uint8_t protocol, std::size_t payloadSize) {
  const std::size_t at = out.size();
  out.push_back(0x45);
  out.push_back(0);
  Put16(out, static_cast<std::uint16_t>(20 + payloadSize));
  Put16(out, 0x1234);
  Put16(out, 0x4000);
  out.push_back(64);
  out.push_back(protocol);
  Put16(out, 0);
  Append(out, from);
  Append(out, to);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 20; i += 2) sum += static_cast<std::uint32_t>(out[at + i] << 8 | out[at + i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  out[at + 10] = static_cast<std::uint8_t>(~sum >> 8);
  out[at + 11] = static_cast<std::uint8_t>(~sum);
}

}  // namespace

FrameBytes ToBytes(std::string_view text) { return FrameBytes(text.begin(), text.end()); }

// Ethernet, IPv4 and the two ports of a transport header of headerSize bytes.
static FrameBytes Transport(const Station& from, const Station& to, std::uint8_t protocol, std::size_t headerSize,
                     std::size_t payloadSize) {
  FrameBytes out = Ethernet(to.mac, from.mac, 0x0800);
  Ipv4(out, from.ip, to.ip, protocol, headerSize + payloadSize);
  Put16(out, from.port);
  Put16(out, to.port);
  return out;
}

FrameBytes UdpFrame(const Station& from, const Station& to, std::span<const std::uint8_t> payload,
                    std::span<const std::uint8_t> trailer) {
  FrameBytes out = Transport(from, to, 17, 8, payload.size());
  Put16(out, static_cast<std::uint16_t>(8 + payload.size()));
  Put16(out, 0);  // no checksum (RFC 768)
  Append(out, payload);
  Append(out, trailer);
  return out;
}

FrameBytes TcpFrame(const Station& from, const Station& to, std::span<const std::uint8_t> payload,
                    std::span<const std::uint8_t> trailer) {
  FrameBytes out = Transport(from, to, 6, 20, payload.size());
  Put32(out, 1000);  // sequence
  Put32(out, 0);     // acknowledgement
  out.push_back(0x50);  // data offset 5 words
  out.push_back(0x18);  // PSH ACK
  Put16(out, 65535);
  Put16(out, 0);
  Put16(out, 0);
  Append(out, payload);
  Append(out, trailer);
  return out;
}

FrameBytes ArpAnnounce(const Mac& senderMac, const Ip4& senderIp) {
  FrameBytes out = Ethernet({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, senderMac, 0x0806);
  Put16(out, 1);       // Ethernet
  Put16(out, 0x0800);  // IPv4
  out.push_back(6);
  out.push_back(4);
  Put16(out, 1);  // request
  Append(out, senderMac);
  Append(out, senderIp);
  Append(out, Mac{});
  Append(out, senderIp);
  out.resize(60, 0);  // padded to Ethernet's minimum
  return out;
}

FrameBytes RtpPacket(const RtpHeader& h, std::span<const std::uint8_t> payload) {
  FrameBytes out;
  const bool x = h.withExtension || !h.extension.empty();
  out.push_back(static_cast<std::uint8_t>(0x80 | (x ? 0x10 : 0) | (h.csrc.size() & 0x0F)));
  out.push_back(static_cast<std::uint8_t>((h.marker ? 0x80 : 0) | (h.payloadType & 0x7F)));
  Put16(out, h.sequence);
  Put32(out, h.timestamp);
  Put32(out, h.ssrc);
  for (auto c : h.csrc) Put32(out, c);
  if (x) {
    Put16(out, 0xBEDE);
    Put16(out, static_cast<std::uint16_t>(h.extension.size()));
    for (auto w : h.extension) Put32(out, w);
  }
  Append(out, payload);
  return out;
}

FrameBytes AddressTrailer(const Ip4& a, const Ip4& b) {
  FrameBytes out(a.begin(), a.end());
  Append(out, b);
  return out;
}

void WriteCaptureFile(const std::filesystem::path& file, const std::vector<FrameBytes>& frames) {
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65536);
  if (!dead) throw std::runtime_error("pcap_open_dead failed");
  pcap_dumper_t* dumper = pcap_dump_open(dead, file.c_str());
  if (!dumper) {
    std::string error = pcap_geterr(dead);
    pcap_close(dead);
    throw std::runtime_error("pcap_dump_open: " + error);
  }
  long usec = 0;
  for (const auto& frame : frames) {
    pcap_pkthdr header{};
    header.ts.tv_sec = 1700000000 + usec / 1000000;
    header.ts.tv_usec = usec % 1000000;
    header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame.data());
    usec += 20000;
  }
  pcap_dump_close(dumper);
  pcap_close(dead);
}

}  // namespace vl::test

namespace vl::test {

std::vector<FrameBytes> ReadCaptureFile(const std::filesystem::path& file) {
  std::vector<FrameBytes> frames;
  char reason[PCAP_ERRBUF_SIZE] = {};
  pcap_t* p = pcap_open_offline(file.c_str(), reason);
  if (!p) return frames;
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  while (pcap_next_ex(p, &header, &data) == 1) frames.emplace_back(data, data + header->caplen);
  pcap_close(p);
  return frames;
}

}  // namespace vl::test

namespace vl::test {

FrameFeed::FrameFeed(std::filesystem::path path) : path_(std::move(path)) {
  if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  // Read and write: the open never waits for the reader, and the reader's never for us.
  const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("the FIFO does not open");
  FILE* file = fdopen(fd, "w");
  auto* dead = pcap_open_dead(DLT_EN10MB, 65536);
  auto* dumper = file && dead ? pcap_dump_fopen(dead, file) : nullptr;
  if (!dumper) throw std::runtime_error("pcap_dump_fopen failed");
  pcap_dump_flush(dumper);
  dead_ = dead;
  dumper_ = dumper;
}

FrameFeed::~FrameFeed() {
  Close();
  if (dead_) pcap_close(static_cast<pcap_t*>(dead_));
}

void FrameFeed::Send(const FrameBytes& frame) {
  if (!dumper_) return;
  pcap_pkthdr header{};
  header.ts.tv_sec = 1700000000;
  header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
  pcap_dump(static_cast<u_char*>(dumper_), &header, frame.data());
  pcap_dump_flush(static_cast<pcap_dumper_t*>(dumper_));
}

void FrameFeed::Close() {
  if (dumper_) pcap_dump_close(static_cast<pcap_dumper_t*>(dumper_));
  dumper_ = nullptr;
}

}  // namespace vl::test
