// What the consoles see of the devices' configuration: the device configuration files
// (named by the serial) and the QT4 line message files of the manager folder, read afresh
// each time and turned into the texts of the console protocol. A missing or short file is
// no error: missing bytes read as 0, a missing file gives the values marked below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/DeviceConfigEncoding.h"

namespace vl::server {

using vl::Ipv4Text;
using vl::MacText;
// The big-endian value as decimal; 65535 gives "" when emptyForAllOnes.
std::string PortText(std::uint8_t high, std::uint8_t low, bool emptyForAllOnes = true);

// QBX and QCX (32-byte DeviceConfig). File missing: texts empty, TransferMode 1, marker 0.
struct ConfigSnapshot {
  std::string DeviceMac, DeviceIp, ReceiverMac, ReceiverIp, SourcePort, DestinationPort;
  std::uint8_t TransferMode = 1;
  std::uint8_t ConfigMarker = 0;
};

// QT4: the DeviceConfig as above plus the eight line message files.
struct Qt4ConfigSnapshot {
  std::string DeviceMac, DeviceIp, ReceiverMac, ReceiverIp, SourcePort, DestinationPort;
  std::uint8_t TransferMode = 1;
  std::array<std::string, 8> LineMessage;    // LineMessage[0] is line 1
  std::array<std::uint8_t, 4> LineRepeat{};  // lines 5 to 8
};

// QMS and Q7Y (the first 46 bytes of the block). File missing: texts empty, TransferMode
// 1, Protocol 1. 65535 gives "" for QMS serials only (9th character 'M').
struct QmsConfigSnapshot {
  std::string DeviceMac, DeviceIp, ReceiverMac, ReceiverIp;
  std::uint8_t TransferMode = 1;
  std::array<std::string, 3> QmsWord;
  std::array<std::string, 8> QmsPort;
  std::uint8_t Protocol = 1;
};

// Decoders of bytes already read (the pure part; `present` false = no file).
ConfigSnapshot DecodeConfigSnapshot(std::string_view bytes, bool present);
QmsConfigSnapshot DecodeQmsSnapshot(std::string_view bytes, bool present, bool qmsSerial);
// A line message file's text (at most 500 bytes, up to a NUL) and its Value byte; a
// length field that is negative gives "", one beyond the bytes present gives what is there.
struct LineMessageText {
  std::string Text;
  std::uint8_t Value = 0;
};
LineMessageText DecodeLineMessageText(std::string_view bytes);

// Bytes of a configuration file that its decoder reads: the 32-byte DeviceConfig of QT4,
// QBX and QCX; the head of the longer QMS and Q7Y block.
inline constexpr std::size_t kDeviceConfigSize = 32;
inline constexpr std::size_t kQmsConfigHeadSize = 46;

// At most `max` bytes from the start of the serial's configuration file; nullopt when the
// serial names no file or the file does not open.
std::optional<std::string> ReadConfigHead(const std::string& managerFolder, std::string_view serial,
                                          std::size_t max);

// Readers of the files of managerFolder. A serial that is not a valid serial names no file.
ConfigSnapshot ReadConfigSnapshot(const std::string& managerFolder, std::string_view serial);
Qt4ConfigSnapshot ReadQt4Snapshot(const std::string& managerFolder, std::string_view serial);
QmsConfigSnapshot ReadQmsSnapshot(const std::string& managerFolder, std::string_view serial);

}  // namespace vl::server
