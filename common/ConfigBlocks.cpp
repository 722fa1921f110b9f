#include "common/ConfigBlocks.h"

#include <algorithm>

#include "common/ByteCoding.h"

namespace vl {

namespace {

constexpr std::array<std::uint8_t, 6> kProgramPreamble = {6, 5, 4, 3, 2, 1};
constexpr std::array<std::uint8_t, 8> kQmsPreamble = {0, 1, 2, 3, 4, 5, 6, 7};

template <std::size_t N>
std::array<std::uint8_t, N> Take(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(bytes.begin() + at, N, out.begin());
  return out;
}

template <std::size_t N>
void Put(std::span<std::uint8_t> out, std::size_t at, const std::array<std::uint8_t, N>& v) {
  std::copy(v.begin(), v.end(), out.begin() + at);
}

template <std::size_t N>
bool StartsWith(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& head) {
  return bytes.size() >= N && std::equal(head.begin(), head.end(), bytes.begin());
}

DeviceConfig DecodeDeviceConfig(std::span<const std::uint8_t> b) {
  DeviceConfig c;
  c.deviceMac = Take<6>(b, 0);
  c.deviceIp = Take<4>(b, 6);
  c.receiverMac = Take<6>(b, 10);
  c.receiverIp = Take<4>(b, 16);
  c.headerChecksum = Take<2>(b, 20);
  c.srcPort = DecodeBe16(b.data() + 22);
  c.dstPort = DecodeBe16(b.data() + 24);
  c.transferMode = b[26];
  c.lineOptions = b[27];
  c.lineOffsets = Take<4>(b, 28);
  return c;
}

}  // namespace

std::optional<DeviceConfig> ParseDeviceConfig(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kDeviceConfigSize) return std::nullopt;
  return DecodeDeviceConfig(bytes);
}

std::array<std::uint8_t, kDeviceConfigSize> EncodeDeviceConfigBlock(const DeviceConfig& c) {
  std::array<std::uint8_t, kDeviceConfigSize> out{};
  Put(out, 0, c.deviceMac);
  Put(out, 6, c.deviceIp);
  Put(out, 10, c.receiverMac);
  Put(out, 16, c.receiverIp);
  Put(out, 20, c.headerChecksum);
  EncodeBe16(out.data() + 22, c.srcPort);
  EncodeBe16(out.data() + 24, c.dstPort);
  out[26] = c.transferMode;
  out[27] = c.lineOptions;
  Put(out, 28, c.lineOffsets);
  return out;
}

std::optional<DeviceConfig> ParseProgramCommand(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kProgramCommandSize || !StartsWith(bytes, kProgramPreamble) ||
      bytes[6] != 'P' || bytes[7] != 'R' || bytes[8] != 'O')
    return std::nullopt;
  return DecodeDeviceConfig(bytes.subspan(kDeviceConfigInCommand, kDeviceConfigSize));
}

std::array<std::uint8_t, kProgramCommandSize> BuildProgramCommand(const DeviceConfig& config) {
  std::array<std::uint8_t, kProgramCommandSize> out{};
  Put(out, 0, kProgramPreamble);
  out[6] = 'P';
  out[7] = 'R';
  out[8] = 'O';
  Put(out, kDeviceConfigInCommand, EncodeDeviceConfigBlock(config));
  return out;
}

std::optional<QmsConfigHead> ParseQmsConfigHead(std::span<const std::uint8_t> b) {
  if (b.size() < kQmsConfigHeadSize) return std::nullopt;
  QmsConfigHead h;
  h.deviceMac = Take<6>(b, 0);
  h.deviceIp = Take<4>(b, 6);
  h.receiverMac = Take<6>(b, 10);
  h.receiverIp = Take<4>(b, 16);
  h.transferMode = b[20];
  h.headerChecksum = Take<2>(b, 21);
  h.srcPort = DecodeBe16(b.data() + 23);
  h.dstPort = DecodeBe16(b.data() + 25);
  h.maxLength = DecodeBe16(b.data() + 27);
  for (std::size_t i = 0; i < h.ports.size(); ++i) h.ports[i] = DecodeBe16(b.data() + 29 + 2 * i);
  h.protocol = b[45];
  return h;
}

std::optional<QmsConfigBlock> ParseQmsConfigBlock(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kQmsConfigBlockSize) return std::nullopt;
  QmsConfigBlock block{*ParseQmsConfigHead(bytes), {}};
  for (std::size_t k = 0; k < kLengthChecksumCount; ++k)
    block.lengthChecksums[k] = Take<2>(bytes, kQmsConfigHeadSize + 2 * k);
  return block;
}

std::array<std::uint8_t, kQmsConfigBlockSize> EncodeQmsConfigBlock(const QmsConfigBlock& block) {
  const auto& h = block.head;
  std::array<std::uint8_t, kQmsConfigBlockSize> out{};
  Put(out, 0, h.deviceMac);
  Put(out, 6, h.deviceIp);
  Put(out, 10, h.receiverMac);
  Put(out, 16, h.receiverIp);
  out[20] = h.transferMode;
  Put(out, 21, h.headerChecksum);
  EncodeBe16(out.data() + 23, h.srcPort);
  EncodeBe16(out.data() + 25, h.dstPort);
  EncodeBe16(out.data() + 27, h.maxLength);
  for (std::size_t i = 0; i < h.ports.size(); ++i) EncodeBe16(out.data() + 29 + 2 * i, h.ports[i]);
  out[45] = h.protocol;
  for (std::size_t k = 0; k < kLengthChecksumCount; ++k)
    Put(out, kQmsConfigHeadSize + 2 * k, block.lengthChecksums[k]);
  return out;
}

std::optional<QmsConfigBlock> ParseQmsProgramCommand(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kQmsProgramCommandSize || !StartsWith(bytes, kQmsPreamble))
    return std::nullopt;
  return ParseQmsConfigBlock(bytes.subspan(kQmsPreamble.size()));
}

std::array<std::uint8_t, kQmsProgramCommandSize> BuildQmsProgramCommand(
    const QmsConfigBlock& block) {
  std::array<std::uint8_t, kQmsProgramCommandSize> out{};
  Put(out, 0, kQmsPreamble);
  Put(out, kQmsPreamble.size(), EncodeQmsConfigBlock(block));
  return out;
}

std::optional<QmsConfigHead> ParseQmsDeviceConfig(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kQmsDeviceConfigSize) return std::nullopt;
  return ParseQmsConfigHead(bytes);
}

std::optional<Q7yParamBlock> ParseQ7yCommand(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kQ7yCommandSize) return std::nullopt;
  return Take<kQ7yParamBlockSize>(bytes, 0);
}

}  // namespace vl
