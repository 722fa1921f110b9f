// The raw frames of the Q7Y network access. The service sends them itself through the capture:
// a UDP datagram from port 5520 to the device's port 5521, in an IPv4 header of 20 bytes (TTL
// 254, identification 29, source address and hardware address zero) behind an Ethernet II
// header to the device's hardware address. The lengths are single bytes: a payload of at most
// 227 bytes.
//
//   program (a write), 72 bytes: 8 zero, "PRO", 8 zero, the 52-byte parameter block, 1
//   query (a read), 11 bytes:    8 zero, "QUE"
//
// A device answers a query with a datagram (any port) whose payload begins "ANS": its number at
// payload offsets 15 (high byte) and 16, its configuration in the 58 bytes at 11..68.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ConfigBlocks.h"
#include "common/FrameReader.h"

namespace vl {

inline constexpr std::size_t kRawUdpHeader = 42;  // Ethernet, IPv4, UDP
inline constexpr std::size_t kMaxRawUdpPayload = 255 - 28;
inline constexpr std::size_t kQ7yProgramSize = 72;
inline constexpr std::size_t kQ7yQuerySize = 11;
inline constexpr std::size_t kQ7yAnswerConfigSize = 58;
// The configuration file a write leaves: the parameter block, the changed flag, 6 zero bytes.
inline constexpr std::size_t kQ7yWrittenConfigSize = 59;
inline constexpr std::uint16_t kQ7ySourcePort = 5520, kQ7yDevicePort = 5521;

std::array<std::uint8_t, kQ7yProgramSize> Q7yProgramPayload(const Q7yParamBlock& block);
std::array<std::uint8_t, kQ7yQuerySize> Q7yQueryPayload();
// Frame bytes 19..71 of the program and 6 zero bytes.
std::array<std::uint8_t, kQ7yWrittenConfigSize> Q7yWrittenConfig(const Q7yParamBlock& block);

// The whole frame to send; nullopt for a payload longer than kMaxRawUdpPayload.
std::optional<std::vector<std::uint8_t>> RawUdpFrame(std::span<const std::uint8_t> payload,
                                                     std::span<const std::uint8_t, 6> hardware,
                                                     std::span<const std::uint8_t, 4> address);

struct Q7yAnswer {
  std::string serial;  // of the device number it carries
  std::span<const std::uint8_t> config;  // kQ7yAnswerConfigSize bytes of the frame
};
// The answer in a captured frame (the UDP payload at 42): nothing when the payload does not
// begin "ANS", when the datagram or the capture ends before offset 69 of the payload, or when the
// number has no serial.
std::optional<Q7yAnswer> ParseQ7yAnswer(const FrameReader& frame);

}  // namespace vl
