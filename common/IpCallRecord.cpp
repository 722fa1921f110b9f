#include "common/IpCallRecord.h"

#include <algorithm>

#include "common/BlankPaddedText.h"
#include "common/DeviceSerial.h"
#include "common/ExchangeCounter.h"
#include "common/Names.h"
#include "common/RecordingName.h"

namespace vl {

namespace {

constexpr std::string_view kPrefix = names::kIpCallFilePrefix;
constexpr std::size_t kKeyAt = 0, kKeyWidth = 19;
constexpr std::size_t kSerialAt = 19;
constexpr std::size_t kChannelAt = 34, kChannelWidth = 2;
constexpr std::size_t kNumberAt = 36, kNumberWidth = 30;
constexpr std::size_t kNameAt = 66, kNameWidth = 40;
constexpr std::size_t kFlagAt = 106;

std::string_view Text(std::span<const std::uint8_t> b, std::size_t at, std::size_t width) {
  return {reinterpret_cast<const char*>(b.data()) + at, width};
}

}  // namespace

std::optional<std::array<std::uint8_t, kIpCallRecordSize>> EncodeIpCallRecord(
    const IpCallRecord& r) {
  if (!ParseStartKey(r.startKey) || !IsValidSerial(r.serial) || r.channel < 1 || r.channel > 99)
    return std::nullopt;
  std::array<std::uint8_t, kIpCallRecordSize> out{};
  std::span<std::uint8_t> s(out);
  PutPadded(s.subspan(kKeyAt, kKeyWidth), r.startKey);
  PutPadded(s.subspan(kSerialAt, 15), r.serial);
  out[kChannelAt] = static_cast<std::uint8_t>('0' + r.channel / 10);
  out[kChannelAt + 1] = static_cast<std::uint8_t>('0' + r.channel % 10);
  PutPadded(s.subspan(kNumberAt, kNumberWidth), r.number);
  PutPadded(s.subspan(kNameAt, kNameWidth), r.name);
  out[kFlagAt] = r.flag ? '1' : '0';
  return out;
}

std::optional<IpCallRecord> ParseIpCallRecord(std::span<const std::uint8_t> b) {
  if (b.size() != kIpCallRecordSize) return std::nullopt;
  std::string_view key = Text(b, kKeyAt, kKeyWidth);
  std::string_view serial = Text(b, kSerialAt, 15);
  std::string_view channel = Text(b, kChannelAt, kChannelWidth);
  const char flag = static_cast<char>(b[kFlagAt]);
  if (!ParseStartKey(key) || !IsValidSerial(serial) || (flag != '0' && flag != '1') ||
      !std::all_of(channel.begin(), channel.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int ch = (channel[0] - '0') * 10 + (channel[1] - '0');
  if (ch == 0) return std::nullopt;
  return IpCallRecord{std::string(key),
                      std::string(serial),
                      ch,
                      TrimBlanks(Text(b, kNumberAt, kNumberWidth)),
                      TrimBlanks(Text(b, kNameAt, kNameWidth)),
                      flag == '1'};
}

std::optional<std::string> IpCallFileName(int counter) {
  if (!IsCounterValue(counter)) return std::nullopt;
  return std::string(kPrefix) + std::to_string(counter);
}

bool IsIpCallFileName(std::string_view f) {
  return f.starts_with(kPrefix) && ParseCounterSuffix(f.substr(kPrefix.size())).has_value();
}

}  // namespace vl
