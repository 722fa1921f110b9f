#include "console/core/DeviceConfigForms.h"

#include <algorithm>

#include "common/CommandField.h"
#include "common/ConsoleField.h"
#include "common/DeviceConfigEncoding.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/LoginRules.h"

namespace vl::console {
namespace {

constexpr std::uint16_t kUnset = 0xFFFF;
constexpr std::size_t kE1LineLengthByte = kDeviceConfigInCommand + 27;

std::string Command(std::string_view letter) { return PackField(letter, kCommandFieldWidth); }
std::string SerialField(const std::string& serial) { return WireField(serial, 30); }

FormRequest Refused(std::string text) { return FormRequest{{}, std::move(text), -1}; }
FormRequest RefusedEntry(int entry) { return FormRequest{{}, {}, entry}; }

// A whole decimal number of at most max; blanks, signs and other characters are refused.
std::optional<std::uint32_t> Number(const std::string& text, std::uint32_t max) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value <= max ? std::optional(value) : std::nullopt;
}

// Every dotted part of an address names one octet: 0..255, not cut to its low bits.
bool OctetsInRange(std::string_view text, bool hex) {
  while (true) {
    auto dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
    std::uint32_t value = 0;
    if (part.size() > 3) return false;
    for (char c : part) {
      int digit = c >= '0' && c <= '9'                 ? c - '0'
                  : hex && c >= 'a' && c <= 'f'        ? c - 'a' + 10
                  : hex && c >= 'A' && c <= 'F'        ? c - 'A' + 10
                                                       : -1;
      if (digit < 0) return false;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (value > 255) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

bool AddressesInRange(const PanelAddresses& a) {
  return OctetsInRange(a.deviceMac, true) && OctetsInRange(a.deviceIp, false) &&
         OctetsInRange(a.receiverMac, true) && OctetsInRange(a.receiverIp, false);
}

std::uint16_t DatagramLength(char family) { return family == 'T' ? kQt4DatagramLength : kQbxQcxDatagramLength; }

bool AnyNonZero(std::span<const std::uint8_t> bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

std::uint16_t Be16(std::span<const std::uint8_t> reply, std::size_t at) {
  return static_cast<std::uint16_t>(reply[at] << 8 | reply[at + 1]);
}

FormRequest WriteConfig(const std::string& serial, std::span<const std::uint8_t> block) {
  return FormRequest{Command("y") + SerialField(serial) + std::string(block.begin(), block.end()), {}, -1};
}

bool IsUnsetText(const std::string& value) {
  return value == "0.0.0.0" || value == "00.00.00.00.00.00" || value == "0";
}

}  // namespace

FormRequest PanelSaveRequest(const std::string& serial, const PanelFields& f) {
  // No mode selected would go out as mode 0, which no device knows.
  if (f.transferIndex < 0) return Refused(kInputErrorText);
  const bool usb = f.transferIndex == 0;
  auto orDefault = [usb](const std::string& typed, const char* fallback) {
    std::string t = Trimmed(typed);
    return usb && t.empty() ? std::string(fallback) : t;
  };
  const std::string mac = Trimmed(f.deviceMac);
  const std::string ip = orDefault(f.deviceIp, "0.0.0.0");
  const std::string rmac = orDefault(f.receiverMac, "0.0.0.0.0.0");
  const std::string rip = orDefault(f.receiverIp, "0.0.0.0");
  std::uint16_t ports[2];
  const std::string* typed[2] = {&f.srcPort, &f.dstPort};
  for (int i = 0; i < 2; ++i) {
    std::string t = Trimmed(*typed[i]);
    if (usb && t.empty()) {
      ports[i] = 0;
      continue;
    }
    auto n = Number(t, 65535);
    if (!n) return Refused(kInputErrorText);
    ports[i] = static_cast<std::uint16_t>(*n);
  }
  const PanelAddresses addresses{mac, ip, rmac, rip};
  if (!AddressesInRange(addresses)) return Refused(kInputErrorText);
  const char family = serial.size() > 8 ? serial[8] : '\0';
  auto block = EncodeDeviceConfig(addresses, ports[0], ports[1], static_cast<std::uint8_t>(f.transferIndex + 1),
                                  DatagramLength(family));
  if (!block) return Refused(kInputErrorText);
  if (family == 'B')
    (*block)[kE1LineLengthByte] = static_cast<std::uint8_t>((f.e1Line1Index != 0 ? 1 : 0) | (f.e1Line2Index != 0 ? 2 : 0));
  return WriteConfig(serial, *block);
}

FormRequest PanelResetRequest(const std::string& serial, const std::string& deviceMac) {
  const std::string mac = Trimmed(deviceMac);
  const PanelAddresses addresses{mac, "0.0.0.0", "0.0.0.0.0.0", "0.0.0.0"};
  if (!AddressesInRange(addresses)) return Refused(kInputErrorText);
  const char family = serial.size() > 8 ? serial[8] : '\0';
  auto block = EncodeDeviceConfig(addresses, 0, 0, 1, DatagramLength(family));
  if (!block) return Refused(kInputErrorText);
  return WriteConfig(serial, *block);
}

FormRequest NetworkSaveRequest(const std::string& serial, const NetworkFields& f) {
  const bool q7y = serial.size() > 8 && serial[8] == '7';
  std::array<std::uint16_t, 11> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string t = Trimmed(f.values[i]);
    if (t.empty()) {
      values[i] = kUnset;
      continue;
    }
    // 65535 stands for an empty field: a typed one would be read back as empty.
    auto n = Number(t, 65534);
    if (!n) return Refused(kBadNumberText);
    values[i] = static_cast<std::uint16_t>(*n);
  }
  if (!q7y && f.transferIndex < 0) return Refused(kInputErrorText);
  if (f.protocolIndex < 0) return Refused(kInputErrorText);
  const std::uint8_t mode = q7y ? 2 : static_cast<std::uint8_t>(f.transferIndex + 1);
  std::string ip = Trimmed(f.deviceIp), rmac = Trimmed(f.receiverMac), rip = Trimmed(f.receiverIp);
  if (mode == 2 && (ip.empty() || rmac.empty() || rip.empty())) return Refused(kEnterDataText);
  if (ip.empty()) ip = "0.0.0.0";
  if (rmac.empty()) rmac = "0.0.0.0.0.0";
  if (rip.empty()) rip = "0.0.0.0";
  const std::string mac = Trimmed(f.deviceMac);
  const PanelAddresses addresses{mac, ip, rmac, rip};
  if (!AddressesInRange(addresses)) return Refused(kInputErrorText);
  auto block = EncodeNetworkConfig(addresses, mode, f.protocolIndex + 1, values);
  if (!block) return Refused(kInputErrorText);
  return WriteConfig(serial, *block);
}

NetworkFields NetworkResetFields(bool q7y) {
  NetworkFields f;
  f.deviceIp = "0.0.0.0";
  f.receiverMac = "0.0.0.0.0.0";
  f.receiverIp = "0.0.0.0";
  f.values = {"0", "65000", "", "", "", "", "", "", "5520", "5521", "2000"};
  if (q7y)
    for (std::size_t i = 2; i < 8; ++i) f.values[i].assign(1, '0');  // GCC 12 takes a literal's copy here for an overlap
  f.transferIndex = 0;
  f.protocolIndex = 0;
  return f;
}

FormRequest NetworkResetRequest(const std::string& serial, const std::string& deviceMac) {
  const bool q7y = serial.size() > 8 && serial[8] == '7';
  std::array<std::uint16_t, 11> values = {0, 65000, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, 5520, 5521, 2000};
  if (q7y)
    for (std::size_t i = 2; i < 8; ++i) values[i] = 0;
  const std::string mac = Trimmed(deviceMac);
  const PanelAddresses addresses{mac, "0.0.0.0", "0.0.0.0.0.0", "0.0.0.0"};
  if (!AddressesInRange(addresses)) return Refused(kInputErrorText);
  auto block = EncodeNetworkConfig(addresses, q7y ? 2 : 1, 1, values);
  if (!block) return Refused(kInputErrorText);
  return WriteConfig(serial, *block);
}

std::string ReadConfigRequest(const std::string& serial) { return Command("x") + SerialField(serial); }

std::optional<PanelReadBack> DecodePanelRead(std::span<const std::uint8_t> r) {
  if (r.size() < kConfigReadReplyBytes || !AnyNonZero(r.subspan(0, 4))) return std::nullopt;
  PanelReadBack out;
  if (AnyNonZero(r.subspan(1, 4))) out.deviceIp = Ipv4Text(r.subspan<1, 4>());
  if (AnyNonZero(r.subspan(5, 4))) out.receiverMac = MacText(r.subspan<5, 6>());
  if (AnyNonZero(r.subspan(11, 4))) out.receiverIp = Ipv4Text(r.subspan<11, 4>());
  if (AnyNonZero(r.subspan(17, 2))) out.srcPort = std::to_string(Be16(r, 17));
  if (AnyNonZero(r.subspan(19, 2))) out.dstPort = std::to_string(Be16(r, 19));
  out.transferIndex = static_cast<int>(r[21]) - 1;
  return out;
}

std::optional<NetworkReadBack> DecodeNetworkRead(std::span<const std::uint8_t> r, bool q7y) {
  if (r.size() < kConfigReadReplyBytes || !AnyNonZero(r.subspan(0, 4))) return std::nullopt;
  NetworkReadBack out;
  out.deviceIp = Ipv4Text(r.subspan<6, 4>());
  out.receiverMac = MacText(r.subspan<10, 6>());
  out.receiverIp = Ipv4Text(r.subspan<16, 4>());
  if (!q7y) out.transferIndex = static_cast<int>(r[20]) - 1;
  // Reply offsets of Port1..Port8, Src Port, Dst Port, Максимальная длина.
  const std::size_t at[11] = {29, 31, 33, 35, 37, 39, 41, 43, 23, 25, 27};
  for (std::size_t i = 0; i < 11; ++i) {
    std::uint16_t v = Be16(r, at[i]);
    if (v != kUnset) out.values[i] = std::to_string(v);
    else if (!q7y) out.values[i] = std::string();
  }
  return out;
}

FormRequest WriteLevelsRequest(const std::string& serial, const std::string& msk1, const std::string& msk2) {
  const std::string a = Trimmed(msk1), b = Trimmed(msk2);
  if (!Number(a, 255) || !Number(b, 255)) return RefusedEntry(kBadInputEntry);
  return FormRequest{Command("k") + SerialField(serial) + WireField(a + " " + b, 10), {}, -1};
}

std::string ReadLevelsRequest(const std::string& serial) { return Command("p") + SerialField(serial); }

FormRequest LineMessagesRequest(const std::string& serial, const std::array<std::string, 8>& paths,
                                const std::array<std::string, 4>& delays) {
  std::string out = Command("4") + SerialField(serial);
  for (std::size_t slot = 0; slot < 8; ++slot) {
    std::uint32_t value = 0;
    if (slot >= 4) {
      const std::string d = Trimmed(delays[slot - 4]);
      // A line without an outgoing message needs no delay.
      if (!(d.empty() && paths[slot].empty())) {
        auto n = Number(d, 99);
        if (!n) return RefusedEntry(kBadInputEntry);
        value = *n;
      }
    }
    out += WireField(std::to_string(value), 2) + WireField(paths[slot], 500);
  }
  return FormRequest{std::move(out), {}, -1};
}

std::string DeleteDeviceRequest(const std::string& serial) { return Command("q") + SerialField(serial); }

DetailsView ViewOfDetails(const DeviceDetailsPush& p) {
  const char family = p.serial.size() > 8 ? p.serial[8] : '\0';
  DetailsView v;
  v.deviceMac = p.deviceMac;
  if (family == 'M' || family == '7') {
    v.deviceIp = p.deviceIp;
    v.receiverMac = p.receiverMac;
    v.receiverIp = p.receiverIp;
    v.srcPort = p.srcPort;
    v.dstPort = p.dstPort;
    v.maxLength = p.maxLength;
    v.ports = p.ports;
    if (family == 'M') {
      v.transferIndex = static_cast<int>(p.transferMode - 1);
      v.protocolIndex = p.protocol == 17 ? 1 : p.protocol == 6 ? 2 : 0;
    }
    return v;
  }
  auto orEmpty = [](const std::string& s) { return IsUnsetText(s) ? std::string() : s; };
  v.deviceIp = orEmpty(p.deviceIp);
  v.receiverMac = orEmpty(p.receiverMac);
  v.receiverIp = orEmpty(p.receiverIp);
  v.srcPort = orEmpty(p.srcPort);
  v.dstPort = orEmpty(p.dstPort);
  v.transferIndex = static_cast<int>(p.transferMode - 1);
  if (family == 'B') {
    v.e1Line1Index = static_cast<int>(p.e1LineLength & 1);
    v.e1Line2Index = static_cast<int>((p.e1LineLength >> 1) & 1);
  }
  return v;
}

bool MacUnlock::DoubleClick(std::chrono::milliseconds now) {
  bool unlocks = false;
  if (last_ && now - *last_ <= std::chrono::milliseconds(10000)) {
    if (++count_ >= 3) {
      unlocks = true;
      count_ = 0;
    }
  } else {
    count_ = 1;
  }
  last_ = now;
  return unlocks;
}

}  // namespace vl::console
