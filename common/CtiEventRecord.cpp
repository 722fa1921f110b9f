#include "common/CtiEventRecord.h"

#include <algorithm>

#include "common/BlankPaddedText.h"
#include "common/ExchangeCounter.h"
#include "common/Names.h"

namespace vl {

namespace {

constexpr CtiEventKind kKinds[] = {CtiEventKind::CallData,      CtiEventKind::StateData,
                                   CtiEventKind::DeleteData,    CtiEventKind::ChangeData,
                                   CtiEventKind::ChangeOutData, CtiEventKind::ChangeInData};

}  // namespace

std::string_view CtiEventKindName(CtiEventKind kind) {
  switch (kind) {
    case CtiEventKind::CallData: return names::kCallDataPrefix;
    case CtiEventKind::StateData: return names::kStateDataPrefix;
    case CtiEventKind::DeleteData: return names::kDeleteDataPrefix;
    case CtiEventKind::ChangeData: return names::kChangeDataPrefix;
    case CtiEventKind::ChangeOutData: return names::kChangeOutDataPrefix;
    case CtiEventKind::ChangeInData: break;
  }
  return names::kChangeInDataPrefix;
}

std::array<std::uint8_t, kCtiEventRecordSize> EncodeCtiEventRecord(const CtiEventFields& fields) {
  std::array<std::uint8_t, kCtiEventRecordSize> out;
  out.fill(' ');
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string_view text = std::string_view(fields[i]).substr(0, kCtiFieldWidth);
    std::copy(text.begin(), text.end(), out.begin() + i * kCtiFieldWidth);
  }
  return out;
}

std::optional<CtiEventFields> ParseCtiEventRecord(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kCtiEventRecordSize) return std::nullopt;
  CtiEventFields fields;
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i] = TrimBlanks(bytes.subspan(i * kCtiFieldWidth, kCtiFieldWidth));
  return fields;
}

CtiEventFields ReadCtiEventText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  auto trim = [](std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    return std::string(t);
  };
  CtiEventFields fields;
  for (std::size_t i = 0; i < fields.size() && i * kCtiFieldWidth < bytes.size(); ++i)
    fields[i] = trim(bytes.substr(i * kCtiFieldWidth, kCtiFieldWidth));
  return fields;
}

std::optional<std::string> BuildCtiEventFileName(const CtiEventFileName& n) {
  if (!IsCounterValue(n.counter)) return std::nullopt;
  return std::string(CtiEventKindName(n.kind)) + std::to_string(n.counter);
}

std::optional<CtiEventFileName> ParseCtiEventFileName(std::string_view f) {
  for (CtiEventKind kind : kKinds) {
    std::string_view word = CtiEventKindName(kind);
    if (!f.starts_with(word)) continue;
    if (auto counter = ParseCounterSuffix(f.substr(word.size()))) return CtiEventFileName{kind, *counter};
  }
  return std::nullopt;
}

}  // namespace vl
