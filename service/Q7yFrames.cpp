#include "service/Q7yFrames.h"

#include <algorithm>

#include "common/Checksum16.h"
#include "common/DeviceSerial.h"

namespace vl {
namespace {

constexpr std::size_t kPayloadAt = 42, kUdpLengthAt = 38;
constexpr std::size_t kAnswerConfigAt = 11, kAnswerNumberAt = 15;

}  // namespace

std::array<std::uint8_t, kQ7yProgramSize> Q7yProgramPayload(const Q7yParamBlock& block) {
  std::array<std::uint8_t, kQ7yProgramSize> out{};
  std::copy_n("PRO", 3, out.begin() + 8);
  std::copy(block.begin(), block.end(), out.begin() + 19);
  out[71] = 1;  // the changed flag, set while the write is pending
  return out;
}

std::array<std::uint8_t, kQ7yQuerySize> Q7yQueryPayload() {
  std::array<std::uint8_t, kQ7yQuerySize> out{};
  std::copy_n("QUE", 3, out.begin() + 8);
  return out;
}

std::array<std::uint8_t, kQ7yWrittenConfigSize> Q7yWrittenConfig(const Q7yParamBlock& block) {
  const auto program = Q7yProgramPayload(block);
  std::array<std::uint8_t, kQ7yWrittenConfigSize> out{};
  std::copy(program.begin() + 19, program.end(), out.begin());
  return out;
}

std::optional<std::vector<std::uint8_t>> RawUdpFrame(std::span<const std::uint8_t> payload,
                                                     std::span<const std::uint8_t, 6> hardware,
                                                     std::span<const std::uint8_t, 4> address) {
  if (payload.size() > kMaxRawUdpPayload) return std::nullopt;
  std::vector<std::uint8_t> f(kRawUdpHeader + payload.size(), 0);
  std::copy(hardware.begin(), hardware.end(), f.begin());  // source hardware address: zero
  f[12] = 0x08;
  f[13] = 0x00;
  f[14] = 0x45;
  f[17] = static_cast<std::uint8_t>(payload.size() + 28);  // IP total length
  f[19] = 29;                                              // identification
  f[22] = 254;                                             // time to live
  f[23] = 17;                                              // UDP
  std::copy(address.begin(), address.end(), f.begin() + 30);  // source address: zero
  f[34] = kQ7ySourcePort >> 8;
  f[35] = kQ7ySourcePort & 0xFF;
  f[36] = kQ7yDevicePort >> 8;
  f[37] = kQ7yDevicePort & 0xFF;
  f[39] = static_cast<std::uint8_t>(payload.size() + 8);  // UDP length; no UDP checksum
  std::copy(payload.begin(), payload.end(), f.begin() + kRawUdpHeader);
  // Summed low byte first, stored low byte first: the header checksum in network order.
  const std::uint16_t sum = Checksum16(std::span<const std::uint8_t>(f).subspan(14, 20));
  f[24] = sum & 0xFF;
  f[25] = sum >> 8;
  return f;
}

std::optional<Q7yAnswer> ParseQ7yAnswer(const FrameReader& frame) {
  if (!frame.Equals(kPayloadAt, "ANS")) return std::nullopt;
  // The configuration must lie in the datagram as well as in the capture.
  const auto udpLength = frame.Be16(kUdpLengthAt);
  const std::size_t end = kAnswerConfigAt + kQ7yAnswerConfigSize;
  if (!udpLength || *udpLength < 8 + end) return std::nullopt;
  auto config = frame.Bytes(kPayloadAt + kAnswerConfigAt, kQ7yAnswerConfigSize);
  auto number = frame.Be16(kPayloadAt + kAnswerNumberAt);
  if (!config || !number) return std::nullopt;
  auto serial = Q7ySerialFromNumber(*number);
  if (!serial) return std::nullopt;
  return Q7yAnswer{std::move(*serial), *config};
}

}  // namespace vl
