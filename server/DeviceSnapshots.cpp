#include "server/DeviceSnapshots.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/ByteCoding.h"
#include "common/DeviceFile.h"
#include "common/Names.h"

namespace vl::server {
namespace {

// At most max bytes of a file; nothing (and false) when it does not open.
bool ReadHead(const std::string& path, std::size_t max, std::string& out) {
  out.clear();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rbe"), std::fclose);
  if (!f) return false;
  out.resize(max);
  out.resize(std::fread(out.data(), 1, max, f.get()));
  return true;
}

std::uint8_t At(std::string_view b, std::size_t i) {
  return i < b.size() ? static_cast<std::uint8_t>(b[i]) : 0;
}

std::array<std::uint8_t, 6> Six(std::string_view b, std::size_t at) {
  return {At(b, at), At(b, at + 1), At(b, at + 2), At(b, at + 3), At(b, at + 4), At(b, at + 5)};
}
std::array<std::uint8_t, 4> Four(std::string_view b, std::size_t at) {
  return {At(b, at), At(b, at + 1), At(b, at + 2), At(b, at + 3)};
}

std::string ConfigPath(const std::string& folder, std::string_view serial) {
  auto name = DeviceConfigFileName(serial);
  return name ? folder + "/" + *name : std::string();
}

}  // namespace

std::string PortText(std::uint8_t high, std::uint8_t low, bool emptyForAllOnes) {
  unsigned value = (unsigned(high) << 8) | low;
  if (value == 65535 && emptyForAllOnes) return {};
  return std::to_string(value);
}

ConfigSnapshot DecodeConfigSnapshot(std::string_view b, bool present) {
  ConfigSnapshot s;
  if (!present) return s;
  s.DeviceMac = MacText(Six(b, 0));
  s.DeviceIp = Ipv4Text(Four(b, 6));
  s.ReceiverMac = MacText(Six(b, 10));
  s.ReceiverIp = Ipv4Text(Four(b, 16));
  s.SourcePort = PortText(At(b, 22), At(b, 23));
  s.DestinationPort = PortText(At(b, 24), At(b, 25));
  s.TransferMode = At(b, 26);
  s.ConfigMarker = At(b, 27);
  return s;
}

QmsConfigSnapshot DecodeQmsSnapshot(std::string_view b, bool present, bool qmsSerial) {
  QmsConfigSnapshot s;
  if (!present) return s;
  s.DeviceMac = MacText(Six(b, 0));
  s.DeviceIp = Ipv4Text(Four(b, 6));
  s.ReceiverMac = MacText(Six(b, 10));
  s.ReceiverIp = Ipv4Text(Four(b, 16));
  s.TransferMode = At(b, 20);
  for (std::size_t i = 0; i < 3; ++i) s.QmsWord[i] = PortText(At(b, 23 + 2 * i), At(b, 24 + 2 * i), qmsSerial);
  for (std::size_t i = 0; i < 8; ++i) s.QmsPort[i] = PortText(At(b, 29 + 2 * i), At(b, 30 + 2 * i), qmsSerial);
  s.Protocol = At(b, 45);
  return s;
}

LineMessageText DecodeLineMessageText(std::string_view b) {
  LineMessageText m;
  if (b.size() < 4) return m;
  const auto length = static_cast<std::int32_t>(DecodeLe32(b.data()));
  if (length < 0) return m;
  std::size_t n = std::min<std::size_t>({std::size_t(length), std::size_t(500), b.size() - 4});
  std::string_view text = b.substr(4, n);
  m.Text = std::string(text.substr(0, text.find('\0')));
  if (n == std::size_t(length)) m.Value = At(b, 4 + n);
  return m;
}

std::optional<std::string> ReadConfigHead(const std::string& folder, std::string_view serial, std::size_t max) {
  std::string path = ConfigPath(folder, serial), bytes;
  if (path.empty() || !ReadHead(path, max, bytes)) return std::nullopt;
  return bytes;
}

ConfigSnapshot ReadConfigSnapshot(const std::string& folder, std::string_view serial) {
  auto bytes = ReadConfigHead(folder, serial, 45);
  return DecodeConfigSnapshot(bytes.value_or(std::string()), bytes.has_value());
}

Qt4ConfigSnapshot ReadQt4Snapshot(const std::string& folder, std::string_view serial) {
  Qt4ConfigSnapshot s;
  std::string path = ConfigPath(folder, serial), bytes;
  if (path.empty()) return s;
  if (ReadHead(path, kDeviceConfigSize, bytes)) {
    ConfigSnapshot c = DecodeConfigSnapshot(bytes, true);
    s.DeviceMac = c.DeviceMac;
    s.DeviceIp = c.DeviceIp;
    s.ReceiverMac = c.ReceiverMac;
    s.ReceiverIp = c.ReceiverIp;
    s.SourcePort = c.SourcePort;
    s.DestinationPort = c.DestinationPort;
    s.TransferMode = c.TransferMode;
  }
  for (int n = 1; n <= 8; ++n) {
    std::string file = path + std::string(names::kLineMessageInfix) + std::to_string(n);
    if (!ReadHead(file, 4 + 500 + 1, bytes)) continue;
    LineMessageText m = DecodeLineMessageText(bytes);
    s.LineMessage[n - 1] = m.Text;
    if (n >= 5) s.LineRepeat[n - 5] = m.Value;
  }
  return s;
}

QmsConfigSnapshot ReadQmsSnapshot(const std::string& folder, std::string_view serial) {
  auto bytes = ReadConfigHead(folder, serial, kQmsConfigHeadSize);
  bool qms = serial.size() >= 9 && serial[8] == 'M';
  return DecodeQmsSnapshot(bytes.value_or(std::string()), bytes.has_value(), qms);
}

}  // namespace vl::server
