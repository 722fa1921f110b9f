#include "common/DchRecord.h"

#include <algorithm>

#include "common/BlankPaddedText.h"
#include "common/DeviceSerial.h"
#include "common/ExchangeCounter.h"
#include "common/Names.h"

namespace vl {

namespace {

constexpr std::string_view kPrefix = names::kDchFilePrefix;
constexpr std::uint8_t kMinCode = 1;
constexpr std::uint8_t kMaxCode = 31;

}  // namespace

std::array<std::uint8_t, kDchRecordSize> EncodeDchRecord(const DchRecord& r) {
  std::array<std::uint8_t, kDchRecordSize> out{};
  out[0] = r.code;
  PutPadded(std::span(out).subspan(1, kDchTextWidth), r.firstText);
  PutPadded(std::span(out).subspan(1 + kDchTextWidth, kDchTextWidth), r.secondText);
  return out;
}

std::optional<DchRecord> ParseDchRecord(std::span<const std::uint8_t> b) {
  if (b.size() != kDchRecordSize || b[0] < kMinCode || b[0] > kMaxCode) return std::nullopt;
  return DchRecord{b[0], TrimBlanks(b.subspan(1, kDchTextWidth)),
                   TrimBlanks(b.subspan(1 + kDchTextWidth, kDchTextWidth))};
}

std::optional<std::string> BuildDchFileName(const DchFileName& n) {
  if (!IsValidSerial(n.serial) || !IsCounterValue(n.counter)) return std::nullopt;
  return std::string(kPrefix) + n.serial + std::to_string(n.counter);
}

std::optional<DchFileName> ParseDchFileName(std::string_view f) {
  if (!f.starts_with(kPrefix) || f.size() < kPrefix.size() + kDeviceSerialLength + 1)
    return std::nullopt;
  std::string_view serial = f.substr(kPrefix.size(), kDeviceSerialLength);
  auto counter = ParseCounterSuffix(f.substr(kPrefix.size() + kDeviceSerialLength));
  if (!IsValidSerial(serial) || !counter) return std::nullopt;
  return DchFileName{std::string(serial), *counter};
}

}  // namespace vl
