// Turns the network settings typed into a device panel into the configuration block that
// reaches the recorder: ProgramCommand (QT4, QBX, QCX) and QmsConfigBlock (QMS, Q7Y).
// Addresses are texts as the panel shows them: IPv4 "192.168.1.10", MAC "00.1A.2B.3C.4D.5E".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ConfigBlocks.h"

namespace vl {

// Total length of the datagrams each family sends, for DeviceConfig's header checksum.
inline constexpr std::uint16_t kQt4DatagramLength = 190;
inline constexpr std::uint16_t kQbxQcxDatagramLength = 510;
inline constexpr std::uint16_t kEmptyPanelValue = 0xFFFF;

// Splits the text at "." into exactly `count` parts, each a decimal (or, with `hex`,
// hexadecimal) number of which the low 8 bits are kept ("300" gives 44). Empty parts,
// signs, blanks and other characters are refused.
std::optional<std::vector<std::uint8_t>> ParseDottedBytes(std::string_view text, std::size_t count,
                                                          bool hex);

// "02.1A.2B.3C.4D.5E": two upper-case hex digits per byte, joined by '.'.
std::string MacText(std::span<const std::uint8_t, 6> bytes);
// "192.168.1.10".
std::string Ipv4Text(std::span<const std::uint8_t, 4> bytes);

// The checksum of the 20-byte header (0x45, TTL 30, UDP, no identification) with these
// addresses and total length, in network byte order.
ChecksumBytes Ipv4HeaderChecksum(const Ipv4Address& source, const Ipv4Address& destination,
                                 std::uint16_t totalLength);

struct PanelAddresses {
  std::string_view deviceMac;
  std::string_view deviceIp;
  std::string_view receiverMac;
  std::string_view receiverIp;
};

// nullopt when an address text does not parse.
std::optional<std::array<std::uint8_t, kProgramCommandSize>> EncodeDeviceConfig(
    const PanelAddresses& addresses, std::uint16_t srcPort, std::uint16_t dstPort,
    std::uint8_t transferMode, std::uint16_t datagramLength);

// `values`: Port1..Port8, SrcPort, DstPort, MaxLength (kEmptyPanelValue for an empty field).
// `protocolChoice`: the protocol box's item index + 1 (1 any, 2 UDP, 3 TCP).
std::optional<std::array<std::uint8_t, kQmsConfigBlockSize>> EncodeNetworkConfig(
    const PanelAddresses& addresses, std::uint8_t transferMode, int protocolChoice,
    const std::array<std::uint16_t, 11>& values);

}  // namespace vl
