#include "common/DeviceConfigEncoding.h"

#include <algorithm>
#include <cstdio>

#include "common/ByteCoding.h"
#include "common/Checksum16.h"

namespace vl {

namespace {

std::optional<std::uint32_t> ParseNumber(std::string_view part, bool hex) {
  if (part.empty()) return std::nullopt;
  const std::uint64_t limit = hex ? 0xFFFFFFFFu : 0x7FFFFFFFu;  // what a 32-bit int holds
  std::uint64_t value = 0;
  for (char c : part) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> ParseFixed(std::string_view text, bool hex) {
  auto bytes = ParseDottedBytes(text, N, hex);
  if (!bytes) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

struct ParsedAddresses {
  MacAddress deviceMac;
  Ipv4Address deviceIp;
  MacAddress receiverMac;
  Ipv4Address receiverIp;
};

std::optional<ParsedAddresses> ParseAddresses(const PanelAddresses& a) {
  auto deviceMac = ParseFixed<6>(a.deviceMac, true);
  if (!deviceMac) return std::nullopt;
  auto deviceIp = ParseFixed<4>(a.deviceIp, false);
  if (!deviceIp) return std::nullopt;
  auto receiverMac = ParseFixed<6>(a.receiverMac, true);
  if (!receiverMac) return std::nullopt;
  auto receiverIp = ParseFixed<4>(a.receiverIp, false);
  if (!receiverIp) return std::nullopt;
  return ParsedAddresses{*deviceMac, *deviceIp, *receiverMac, *receiverIp};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseDottedBytes(std::string_view text, std::size_t count,
                                                          bool hex) {
  std::vector<std::uint8_t> out;
  while (true) {
    auto dot = text.find('.');
    auto value = ParseNumber(text.substr(0, dot), hex);
    if (!value || out.size() == count) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*value));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

std::string MacText(std::span<const std::uint8_t, 6> bytes) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X.%02X.%02X.%02X.%02X.%02X", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

std::string Ipv4Text(std::span<const std::uint8_t, 4> bytes) {
  // The capture names a frame's destination this way for every frame: one short string, no
  // allocation.
  std::string text;
  text.reserve(15);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += '.';
    const unsigned v = bytes[i];
    if (v >= 100) text += static_cast<char>('0' + v / 100);
    if (v >= 10) text += static_cast<char>('0' + v / 10 % 10);
    text += static_cast<char>('0' + v % 10);
  }
  return text;
}

ChecksumBytes Ipv4HeaderChecksum(const Ipv4Address& source, const Ipv4Address& destination,
                                 std::uint16_t totalLength) {
  std::array<std::uint8_t, 20> header{};
  header[0] = 0x45;
  EncodeBe16(&header[2], totalLength);
  header[8] = 0x1E;
  header[9] = 17;
  std::copy(source.begin(), source.end(), header.begin() + 12);
  std::copy(destination.begin(), destination.end(), header.begin() + 16);
  // Words were summed low byte first, so storing the result low byte first gives network order.
  ChecksumBytes sum{};
  EncodeLe16(sum.data(), Checksum16(header));
  return sum;
}

std::optional<std::array<std::uint8_t, kProgramCommandSize>> EncodeDeviceConfig(
    const PanelAddresses& addresses, std::uint16_t srcPort, std::uint16_t dstPort,
    std::uint8_t transferMode, std::uint16_t datagramLength) {
  auto parsed = ParseAddresses(addresses);
  if (!parsed) return std::nullopt;
  DeviceConfig c;
  c.deviceMac = parsed->deviceMac;
  c.deviceIp = parsed->deviceIp;
  c.receiverMac = parsed->receiverMac;
  c.receiverIp = parsed->receiverIp;
  c.headerChecksum = Ipv4HeaderChecksum(c.deviceIp, c.receiverIp, datagramLength);
  c.srcPort = srcPort;  // stored high byte first (ConfigBlocks)
  c.dstPort = dstPort;
  c.transferMode = transferMode;
  c.lineOptions = 0x0F;
  c.lineOffsets = {0x90, 0x90, 0x90, 0x90};
  return BuildProgramCommand(c);
}

std::optional<std::array<std::uint8_t, kQmsConfigBlockSize>> EncodeNetworkConfig(
    const PanelAddresses& addresses, std::uint8_t transferMode, int protocolChoice,
    const std::array<std::uint16_t, 11>& values) {
  auto parsed = ParseAddresses(addresses);
  if (!parsed) return std::nullopt;
  QmsConfigBlock block;
  auto& h = block.head;
  h.deviceMac = parsed->deviceMac;
  h.deviceIp = parsed->deviceIp;
  h.receiverMac = parsed->receiverMac;
  h.receiverIp = parsed->receiverIp;
  h.transferMode = transferMode;
  h.headerChecksum = Ipv4HeaderChecksum(h.deviceIp, h.receiverIp, 0);
  std::copy_n(values.begin(), 8, h.ports.begin());
  h.srcPort = values[8];
  h.dstPort = values[9];
  h.maxLength = values[10];
  h.protocol = protocolChoice == 2 ? 17 : protocolChoice == 3 ? 6 : 0;
  for (std::size_t k = 0; k < kLengthChecksumCount; ++k)
    block.lengthChecksums[k] = Ipv4HeaderChecksum(
        h.deviceIp, h.receiverIp, static_cast<std::uint16_t>(kFirstChecksumLength + k));
  return EncodeQmsConfigBlock(block);
}

}  // namespace vl
