#include "service/IpNumbers.h"

#include <algorithm>

#include "common/DeviceConfigEncoding.h"
#include "common/FrameReader.h"
#include "common/IpCallRecord.h"
#include "common/MakerAddress.h"
#include "common/platform/ExchangeFile.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

// The address trailer a recorder puts behind every forwarded datagram.
constexpr std::size_t kTrailer = 8;

int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The call agent's display and digit texts: an opening character, `plain` characters kept as
// they are not, then character codes as hexadecimal pairs up to ')'.
std::string DecodeHexText(const FrameReader& r, std::size_t from, std::ptrdiff_t length, std::size_t plain) {
  std::string out;
  if (length <= 0) return out;
  const std::size_t end = from + static_cast<std::size_t>(length);
  std::size_t i = from + 1, step = 0;
  while (i < end) {
    auto c = r.U8(i);
    if (!c || *c == ')') break;
    if (++step <= plain) {
      ++i;
      continue;
    }
    auto second = i + 1 < end ? r.U8(i + 1) : std::nullopt;
    if (second && HexDigit(*c) >= 0 && HexDigit(*second) >= 0)
      out.push_back(static_cast<char>(HexDigit(*c) * 16 + HexDigit(*second)));
    i += 2;
  }
  return out;
}

std::string Trim(std::string s) {
  auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

ipnumber Record(std::string number, std::string name, std::uint16_t port = 0, std::uint8_t flag = 0) {
  ipnumber r;
  r.Number = std::move(number);
  r.Name = std::move(name);
  r.Port = port;
  r.Flag = flag;
  return r;
}

bool IsZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

std::string SipUser(std::string_view value) {
  // The URI's scheme, wherever the display name leaves it: sip:, sips: or tel:.
  for (std::size_t i = 0; i + 4 <= value.size(); ++i) {
    std::string_view rest = value.substr(i);
    std::size_t skip = 0;
    bool tel = false;
    if (EqualsNoCase(rest.substr(0, 4), "sip:")) skip = 4;
    else if (EqualsNoCase(rest.substr(0, 5), "sips:")) skip = 5;
    else if (EqualsNoCase(rest.substr(0, 4), "tel:")) skip = 4, tel = true;
    if (skip == 0) continue;
    // Only a scheme that begins a word: "gossip:" is no URI.
    if (i > 0 && value[i - 1] != '<' && value[i - 1] != ' ' && value[i - 1] != '\t' && value[i - 1] != '"') continue;
    rest.remove_prefix(skip);
    std::size_t end = tel ? rest.find_first_of(";>, \t") : rest.find_first_of("@;>, \t");
    if (end == std::string_view::npos) end = rest.size();
    // A SIP URI without '@' names a host, not a user.
    if (!tel && (end == rest.size() || rest[end] != '@')) return {};
    return std::string(rest.substr(0, std::min(end, IpNumbers::kMaxUser)));
  }
  return {};
}

IpNumbers::IpNumbers(Clock& clock, std::vector<pai> extensions, Folders folders, LogSink log)
    : clock_(clock), extensions_(std::move(extensions)), folders_(std::move(folders)), log_(std::move(log)) {}

ipnumber& IpNumbers::Append(ipnumber record) {
  record.Tick = record.LastUsed = clock_.Now();
  if (records_.size() >= kMaxRecords) records_.erase(records_.begin());
  records_.push_back(std::move(record));
  return records_.back();
}

void IpNumbers::Prune() {
  const auto now = clock_.Now();
  std::erase_if(records_, [&](const ipnumber& r) { return now - r.LastUsed >= kUnusedLife; });
}

void IpNumbers::ParseMgcp(std::span<const std::uint8_t> data) {
  Prune();
  if (data.size() < kTrailer) return;
  FrameReader r(data);
  std::array<std::uint8_t, 4> address{};
  std::copy_n(data.end() - 4, 4, address.begin());
  const std::size_t end = data.size() - kTrailer;
  auto textLength = [&](std::size_t i) { return static_cast<std::ptrdiff_t>(data.size()) - static_cast<std::ptrdiff_t>(i) - 10; };

  std::string ring, digits;
  std::array<std::string, 2> display;
  if (r.Equals(0, "RQNT")) {
    int tone = 0, tones = 0, k = 0, disp = 0, displays = 0, digit = 0, ringing = 0;
    bool digitsRead = false, ringRead = false;
    for (std::size_t i = 4; i < end; ++i) {
      const std::uint8_t c = *r.U8(i);
      if (c == 't' || (c == 'o' && tone == 1) || (c == 'n' && tone == 2)) {
        ++tone;
      } else if (c == 'e' && tone == 3) {
        tone = 0;
        ++tones;
      } else if (c == 'k') {
        ++k;
        disp = digit = ringing = tone = 0;
      } else if (c == 's' && k == 1) {
        k = disp = digit = ringing = tone = 0;
      } else if (c == 'l') {
        k = tone = 0;
        ++disp;
        ++digit;
      } else if ((c == 'c' && disp == 1) || (c == 'd' && disp == 2)) {
        ++disp;
        digit = k = tone = 0;
      } else if (c == 'p' && disp == 3) {
        disp = digit = k = tone = 0;
        ++displays;
        if (displays == 2 || displays == 3) display[displays - 2] = Trim(DecodeHexText(r, i + 1, textLength(i), 8));
      } else {
        if (c == 'a' && digit == 1) {
          ++digit;
        } else if (c == 's' && digit == 2) {
          digit = 0;
          if (!digitsRead) digits = DecodeHexText(r, i + 1, textLength(i), 12);
          digitsRead = true;
        } else if (c == 'r' || (c == 'i' && ringing == 1) || (c == 'n' && ringing == 2)) {
          ++ringing;
          digit = 0;
        } else if (c == 'g' && ringing == 3) {
          ringing = digit = 0;
          if (!ringRead) ring = display[0];
          ringRead = true;
        } else {
          ringing = digit = 0;
        }
        disp = k = tone = 0;
      }
    }
    if (ring.empty() && digits.empty() && displays > 2 && tones == 1) digits = display[0].empty() ? display[1] : display[0];
  }

  const std::string addressText = Ipv4Text(address);
  std::string extension = addressText;
  for (const auto& p : extensions_)
    if (p.PhoneAddress == addressText) {
      extension = p.PhoneExtension;
      break;
    }

  auto it = std::find_if(records_.begin(), records_.end(), [&](const ipnumber& n) { return n.Address == address; });
  if (it != records_.end()) {
    if (!ring.empty()) {
      it->Name = ring;
      it->Flag = 1;
    }
    if (!digits.empty()) {
      // One digit continues the dialled number; a longer text is a new one.
      if (digits.size() > 1) it->Name.clear();
      it->Tick = clock_.Now();
      it->Name += digits;
      it->Flag = 0;
    }
    Use(*it);
  } else {
    if (!ring.empty()) Append(Record(extension, ring, 0, 1)).Address = address;
    if (!digits.empty()) Append(Record(extension, digits)).Address = address;
  }

  if (r.Equals(0, "DLCX")) {
    auto gone = std::find_if(records_.begin(), records_.end(), [&](const ipnumber& n) { return n.Address == address; });
    if (gone != records_.end()) records_.erase(gone);
  }
}

void IpNumbers::ParseSip(std::span<const std::uint8_t> data, std::span<const std::uint8_t, 6> sourceHardware) {
  Prune();
  if (data.size() <= kTrailer) return;
  FrameReader r(data);
  const bool bye = r.Equals(0, "BYE");
  const bool q7y = IsMakerAddressOf(sourceHardware, kQ7yFamilyByte);
  std::string_view message(reinterpret_cast<const char*>(data.data()), data.size() - kTrailer);

  // Header fields up to the blank line (RFC 3261 7.3, compact forms f and t), then the session
  // description's audio line (RFC 4566 5.14).
  std::string from, to;
  std::optional<std::uint16_t> mediaPort;
  bool inBody = false;
  std::size_t at = message.find('\n');  // past the request or status line
  while (at != std::string_view::npos && at < message.size()) {
    ++at;
    std::size_t end = message.find('\n', at);
    std::string_view line = message.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end;
    if (!inBody) {
      if (TrimView(line).empty()) {
        inBody = true;
        continue;
      }
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view name = TrimView(line.substr(0, colon));
      if (EqualsNoCase(name, "From") || EqualsNoCase(name, "f")) from = SipUser(line.substr(colon + 1));
      else if (EqualsNoCase(name, "To") || EqualsNoCase(name, "t")) to = SipUser(line.substr(colon + 1));
    } else if (line.starts_with("m=audio ")) {
      std::string_view port = line.substr(8);
      port = port.substr(0, port.find_first_of(" /\r"));
      unsigned value = 0;
      bool ok = !port.empty() && port.size() <= 5;
      for (char c : port) {
        if (!IsDigit(static_cast<std::uint8_t>(c))) ok = false;
        else value = value * 10 + static_cast<unsigned>(c - '0');
      }
      // A port that is no number leaves the one before.
      if (ok && value <= 0xFFFF) mediaPort = static_cast<std::uint16_t>(value);
    }
  }
  if (!bye && !mediaPort && !q7y) return;
  if (from.empty() || to.empty()) return;

  if (bye) {
    // Either party may hang up: the record goes whichever way round the BYE names them.
    auto it = std::find_if(records_.begin(), records_.end(), [&](const ipnumber& n) {
      return (n.Number == to && n.Name == from) || (n.Number == from && n.Name == to);
    });
    if (it != records_.end()) records_.erase(it);
    return;
  }
  auto it = records_.end();
  if (q7y)
    it = std::find_if(records_.begin(), records_.end(), [&](const ipnumber& n) {
      return std::equal(n.HardwareAddress.begin(), n.HardwareAddress.end(), sourceHardware.begin());
    });
  else
    it = std::find_if(records_.begin(), records_.end(), [&](const ipnumber& n) { return n.Port == *mediaPort; });
  if (it != records_.end()) {
    it->Number = from;
    it->Name = to;
    Use(*it);
    return;
  }
  ipnumber record = Record(from, to, mediaPort.value_or(0));
  std::copy(sourceHardware.begin(), sourceHardware.end(), record.HardwareAddress.begin());
  Append(std::move(record));
}

void IpNumbers::ParsePort1720(std::span<const std::uint8_t> data) {
  Prune();
  if (data.size() <= kTrailer) return;
  FrameReader r(data);
  std::array<std::uint8_t, 4> address{};
  std::copy_n(data.end() - 8, 4, address.begin());
  const std::size_t end = data.size() - kTrailer;

  // Q.931 SETUP behind TPKT: the calling party number's digits begin at 29, and the called
  // party number (0x70) follows them with its length and type bytes.
  std::string calling, called;
  auto readDigits = [&](std::size_t& i, std::string& out) {
    while (i < end && IsDigit(*r.U8(i))) out.push_back(static_cast<char>(*r.U8(i++)));
  };
  if (end > 28) {
    std::size_t i = 29;
    readDigits(i, calling);
    if (i < end) {
      if (*r.U8(i) == 0x70) {
        i += 3;
        readDigits(i, called);
      } else {
        calling.clear();
      }
    }
  }

  // Transport addresses (the address, then a port) wherever the message carries them.
  std::vector<std::uint16_t> ports;
  std::size_t collected = 0, matched = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const std::uint8_t c = *r.U8(i);
    if (c == address[matched]) ++matched;
    else matched = c == address[0] ? 1 : 0;
    if (matched < 4) continue;
    matched = 0;
    if (i + 12 < data.size() && collected < 25) {
      auto port = r.Be16(i + 1);
      if (!port) break;
      collected += 2;
      if (std::find(ports.begin(), ports.end(), *port) == ports.end()) ports.push_back(*port);
    }
  }
  if (ports.empty() || calling.empty() || called.empty()) return;
  for (std::uint16_t port : ports) {
    if (records_.size() > kMaxPort1720Records) records_.erase(records_.begin());
    Append(Record(calling, called, port));
  }
}

std::optional<std::size_t> IpNumbers::FindForAudio(std::span<const std::uint8_t, 6> sourceHardware,
                                                   std::uint16_t sourcePort, std::uint16_t destinationPort,
                                                   std::span<const std::uint8_t, 4> addressA,
                                                   std::span<const std::uint8_t, 4> addressB) {
  Prune();
  auto same = [](std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  };
  const bool q7y = IsMakerAddressOf(sourceHardware, kQ7yFamilyByte);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    ipnumber& n = records_[i];
    bool match = false;
    if (q7y) {
      match = same(n.HardwareAddress, sourceHardware);
    } else {
      // A zero port or address is "none", never a match.
      match = (n.Port != 0 && (n.Port == destinationPort || n.Port == sourcePort)) ||
              (!IsZero(n.Address) && (same(n.Address, addressA) || same(n.Address, addressB)));
    }
    if (match) {
      Use(n);
      return i;
    }
  }
  return std::nullopt;
}

bool IpNumbers::Unwritten(std::size_t index) const {
  const ipnumber& n = records_.at(index);
  return n.Name != n.ServiceName || n.Name != n.ServerName;
}

void IpNumbers::WriteIpCallData(const std::string& startKey, int channel, const std::string& serial,
                                std::size_t index) {
  if (index >= records_.size()) return;
  ipnumber& n = records_[index];
  auto bytes = EncodeIpCallRecord({startKey, serial, channel + 1, n.Number, n.Name, n.Flag == 1});
  if (!bytes) return;  // no recording to bind to
  auto write = [&](const std::filesystem::path& folder, ExchangeCounter& counter) {
    auto name = IpCallFileName(counter.Take());
    if (!name) return false;
    if (auto error = WriteExchangeFile(folder / *name, std::span<const std::uint8_t>(*bytes))) {
      if (log_) log_("VLService", "Ошибка записи " + (folder / *name).string() + ": " + error.message());
      return false;
    }
    return true;
  };
  if (n.Name != n.ServiceName && write(folders_.service, serviceCounter_)) n.ServiceName = n.Name;
  const auto now = clock_.Now();
  // Dialled digits still coming in reach the consoles at most every 5 s.
  if (n.Name != n.ServerName && (IsZero(n.Address) || n.Flag == 1 || now - n.Tick >= 5000ms) &&
      write(folders_.server, serverCounter_)) {
    n.Tick = now;
    n.ServerName = n.Name;
  }
  Use(n);
}

}  // namespace vl
