#include "common/NumberFile.h"

#include "common/DeviceSerial.h"
#include "common/ExchangeCounter.h"
#include "common/Names.h"

namespace vl {

namespace {

constexpr std::size_t kPrefixLength = 8;

}  // namespace

std::string_view LineFilePrefix(LineFileKind kind) {
  switch (kind) {
    case LineFileKind::Number: return names::kNumberFilePrefix;
    case LineFileKind::Ringing: return names::kRingingFilePrefix;
    case LineFileKind::LineFree: break;
  }
  return names::kLineFreeFilePrefix;
}

std::optional<std::string> BuildLineFileName(const LineFileName& n) {
  if (!IsValidSerial(n.serial) || n.line < 0 || n.line > 9 || !IsCounterValue(n.counter))
    return std::nullopt;
  return std::string(LineFilePrefix(n.kind)) + n.serial + std::to_string(n.line) +
         std::to_string(n.counter);
}

std::optional<LineFileName> ParseLineFileName(std::string_view f) {
  if (f.size() < kPrefixLength + kDeviceSerialLength + 2) return std::nullopt;
  LineFileName n;
  std::string_view prefix = f.substr(0, kPrefixLength);
  if (prefix == LineFilePrefix(LineFileKind::Number)) n.kind = LineFileKind::Number;
  else if (prefix == LineFilePrefix(LineFileKind::Ringing)) n.kind = LineFileKind::Ringing;
  else if (prefix == LineFilePrefix(LineFileKind::LineFree)) n.kind = LineFileKind::LineFree;
  else return std::nullopt;
  std::string_view serial = f.substr(kPrefixLength, kDeviceSerialLength);
  char line = f[kPrefixLength + kDeviceSerialLength];
  auto counter = ParseCounterSuffix(f.substr(kPrefixLength + kDeviceSerialLength + 1));
  if (!IsValidSerial(serial) || line < '0' || line > '9' || !counter) return std::nullopt;
  n.serial = serial;
  n.line = line - '0';
  n.counter = *counter;
  return n;
}

std::vector<std::uint8_t> EncodeNumberRecord(std::string_view number, bool incoming) {
  number = number.substr(0, kMaxNumberLength);
  std::vector<std::uint8_t> out;
  out.reserve(number.size() + 2);
  out.push_back(static_cast<std::uint8_t>(number.size() + 1));
  out.push_back(incoming ? 'i' : 'o');
  out.insert(out.end(), number.begin(), number.end());
  return out;
}

std::optional<QtNumberRecord> ParseNumberRecord(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] == 0 || bytes.size() != 1u + bytes[0]) return std::nullopt;
  if (bytes[1] != 'i' && bytes[1] != 'o') return std::nullopt;
  return QtNumberRecord{bytes[1] == 'i', std::string(bytes.begin() + 2, bytes.end())};
}

std::array<std::uint8_t, 1> EncodeLineNotice() { return {0}; }

bool IsLineNotice(std::span<const std::uint8_t> bytes) {
  return bytes.size() == 1 && bytes[0] == 0;
}

}  // namespace vl
