// Configuration blocks of the configurable recorders, as the console builds them, the
// service hands them to the devices and the device configuration files keep them.
// Multi-byte values are stored high byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vl {

using MacAddress = std::array<std::uint8_t, 6>;
using Ipv4Address = std::array<std::uint8_t, 4>;
using ChecksumBytes = std::array<std::uint8_t, 2>;  // as stored: network byte order

inline constexpr std::size_t kDeviceConfigSize = 32;
inline constexpr std::size_t kProgramCommandSize = 49;
inline constexpr std::size_t kDeviceConfigInCommand = 9;  // DeviceConfig's offset in ProgramCommand
inline constexpr std::size_t kQmsConfigHeadSize = 46;
inline constexpr std::size_t kQmsConfigBlockSize = 246;
inline constexpr std::size_t kQmsProgramCommandSize = 254;
inline constexpr std::size_t kQmsDeviceConfigSize = 206;
inline constexpr std::size_t kQ7yParamBlockSize = 52;
inline constexpr std::size_t kQ7yCommandSize = 53;  // the block and one further byte
inline constexpr std::size_t kLengthChecksumCount = 100;
inline constexpr std::uint16_t kFirstChecksumLength = 150;

// TransferMode: 1 USB; 2 (and 3, treated alike) the device is reached over the network.
inline bool IsNetworkTransferMode(std::uint8_t mode) { return mode == 2 || mode == 3; }

// DeviceConfig (QT4, QBX, QCX), 32 bytes.
struct DeviceConfig {
  MacAddress deviceMac{};
  Ipv4Address deviceIp{};
  MacAddress receiverMac{};
  Ipv4Address receiverIp{};
  ChecksumBytes headerChecksum{};
  std::uint16_t srcPort = 0;
  std::uint16_t dstPort = 0;
  std::uint8_t transferMode = 0;
  std::uint8_t lineOptions = 0;            // 0x0F as the console writes it; QBX: E1 line lengths
  std::array<std::uint8_t, 4> lineOffsets{};  // 0x90 each; QT4: calibration bytes
};

// Exactly 32 bytes (a device configuration file of QT4, QBX, QCX).
std::optional<DeviceConfig> ParseDeviceConfig(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, kDeviceConfigSize> EncodeDeviceConfigBlock(const DeviceConfig& config);

// ProgramCommand: 06 05 04 03 02 01, "PRO", DeviceConfig, 8 zero bytes. Parsing checks the
// size and the preamble.
std::optional<DeviceConfig> ParseProgramCommand(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, kProgramCommandSize> BuildProgramCommand(const DeviceConfig& config);

// The first 46 bytes shared by QmsConfigBlock, QmsDeviceConfig and the Q7Y files.
struct QmsConfigHead {
  MacAddress deviceMac{};
  Ipv4Address deviceIp{};
  MacAddress receiverMac{};
  Ipv4Address receiverIp{};
  std::uint8_t transferMode = 0;
  ChecksumBytes headerChecksum{};
  std::uint16_t srcPort = 0;     // 0xFFFF: field left empty
  std::uint16_t dstPort = 0;
  std::uint16_t maxLength = 0;
  std::array<std::uint16_t, 8> ports{};
  std::uint8_t protocol = 0;     // 17 UDP, 6 TCP, 0 any
};

// At least 46 bytes: any QMS or Q7Y block or configuration file.
std::optional<QmsConfigHead> ParseQmsConfigHead(std::span<const std::uint8_t> bytes);

// QmsConfigBlock (QMS, Q7Y), 246 bytes: the head and the header checksums for the total
// lengths 150..249.
struct QmsConfigBlock {
  QmsConfigHead head;
  std::array<ChecksumBytes, kLengthChecksumCount> lengthChecksums{};
};
std::optional<QmsConfigBlock> ParseQmsConfigBlock(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, kQmsConfigBlockSize> EncodeQmsConfigBlock(const QmsConfigBlock& block);

// QmsProgramCommand: 00 01 .. 07, then the QmsConfigBlock; 254 bytes.
std::optional<QmsConfigBlock> ParseQmsProgramCommand(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, kQmsProgramCommandSize> BuildQmsProgramCommand(
    const QmsConfigBlock& block);

// QmsDeviceConfig: exactly the 206 bytes a QMS device answered, laid out like the block.
std::optional<QmsConfigHead> ParseQmsDeviceConfig(std::span<const std::uint8_t> bytes);

// The Q7Y write command file: the 52-byte parameter block and one further byte (53 bytes);
// the block is carried, never interpreted.
using Q7yParamBlock = std::array<std::uint8_t, kQ7yParamBlockSize>;
std::optional<Q7yParamBlock> ParseQ7yCommand(std::span<const std::uint8_t> bytes);

}  // namespace vl
