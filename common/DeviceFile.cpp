#include "common/DeviceFile.h"

#include <algorithm>

#include "common/Names.h"

namespace vl {

namespace {

constexpr DeviceFileLayout kQt{names::kDeviceFileQt, 501, 25, 4, 21, 97, 98};
constexpr DeviceFileLayout kQb{names::kDeviceFileQb, 2001, 5, 30, 25, 44, 82};
constexpr DeviceFileLayout kQc{names::kDeviceFileQc, 501, 25, 8, 21, 97, 98};
constexpr DeviceFileLayout kQms{names::kDeviceFileQms, 1026, 5, 40, 21, 97, 98};

// QC and QMS keep QualityPercent and SyncMark where line 5's mark would be.
constexpr std::size_t kLineWithoutMark = 4;

std::string PadField(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

const DeviceFileLayout& LayoutOf(DeviceFileKind kind) {
  switch (kind) {
    case DeviceFileKind::Qt: return kQt;
    case DeviceFileKind::Qb: return kQb;
    case DeviceFileKind::Qc: return kQc;
    case DeviceFileKind::Qms: break;
  }
  return kQms;
}

std::optional<DeviceFileKind> DeviceFileKindOf(DeviceFamily family) {
  switch (family) {
    case DeviceFamily::Qt:
    case DeviceFamily::Qt4: return DeviceFileKind::Qt;
    case DeviceFamily::Qb:
    case DeviceFamily::Qbx: return DeviceFileKind::Qb;
    case DeviceFamily::Qc:
    case DeviceFamily::Qcx: return DeviceFileKind::Qc;
    case DeviceFamily::Qms:
    case DeviceFamily::Q7y: return DeviceFileKind::Qms;
    case DeviceFamily::Unknown: break;
  }
  return std::nullopt;
}

std::optional<DeviceFileKind> DeviceFileKindOf(std::string_view serial) {
  return DeviceFileKindOf(FamilyOf(serial));
}

std::optional<std::size_t> LineNameOffset(DeviceFileKind kind, std::size_t line) {
  const auto& l = LayoutOf(kind);
  if (line >= l.lineSlots) return std::nullopt;
  return l.firstSlot + 2 + kLineSlotSize * line;
}

std::optional<std::size_t> LineMarkOffset(DeviceFileKind kind, std::size_t line) {
  const auto& l = LayoutOf(kind);
  if (kind == DeviceFileKind::Qb || line >= l.lineSlots) return std::nullopt;
  if (kind != DeviceFileKind::Qt && line == kLineWithoutMark) return std::nullopt;
  return l.firstSlot + kLineSlotSize * line;
}

std::optional<std::size_t> FieldPosition(DeviceFileKind kind, std::size_t record,
                                         std::size_t offset, std::size_t width) {
  const auto& l = LayoutOf(kind);
  if (record >= l.recordCount || offset > l.recordSize || width > l.recordSize - offset)
    return std::nullopt;
  return record * l.recordSize + offset;
}

std::string EncodeSerialField(std::string_view serial) {
  return PadField(serial, kDeviceSerialLength);
}

std::string EncodeLineNameField(std::string_view name) { return PadField(name, kLineNameWidth); }

std::string FieldText(std::span<const std::uint8_t> bytes) {
  auto end = std::find(bytes.begin(), bytes.end(), 0);
  auto isSpace = [](std::uint8_t c) { return c <= ' ' || c == 0x7F; };
  auto begin = std::find_if_not(bytes.begin(), end, isSpace);
  while (end != begin && isSpace(*(end - 1))) --end;
  return std::string(begin, end);
}

std::optional<DeviceRecordView> DeviceRecordView::Make(DeviceFileKind kind,
                                                       std::span<const std::uint8_t> record) {
  if (record.size() != LayoutOf(kind).recordSize) return std::nullopt;
  return DeviceRecordView(kind, record);
}

std::string DeviceRecordView::Serial() const {
  return FieldText(bytes_.subspan(kSerialOffset, kDeviceSerialLength));
}

std::optional<std::string> DeviceRecordView::LineName(std::size_t line) const {
  auto offset = LineNameOffset(kind_, line);
  if (!offset) return std::nullopt;
  return FieldText(bytes_.subspan(*offset, kLineNameWidth));
}

std::optional<char> DeviceRecordView::LineMark(std::size_t line) const {
  auto offset = LineMarkOffset(kind_, line);
  if (!offset) return std::nullopt;
  return static_cast<char>(bytes_[*offset]);
}

std::optional<std::uint8_t> DeviceRecordView::Msk1() const {
  if (kind_ != DeviceFileKind::Qb) return std::nullopt;
  return bytes_[kMsk1Offset];
}

std::optional<std::uint8_t> DeviceRecordView::Msk2() const {
  if (kind_ != DeviceFileKind::Qb) return std::nullopt;
  return bytes_[kMsk2Offset];
}

std::optional<char> DeviceRecordView::SyncState() const {
  if (kind_ != DeviceFileKind::Qb) return std::nullopt;
  return static_cast<char>(bytes_[kSyncStateOffset]);
}

std::optional<char> DeviceRecordView::MskDetectRequest() const {
  if (kind_ != DeviceFileKind::Qb) return std::nullopt;
  return static_cast<char>(bytes_[kMskDetectRequestOffset]);
}

std::size_t DeviceFileView::RecordCount() const {
  const auto& l = LayoutOf(kind_);
  return std::min(l.recordCount, file_.size() / l.recordSize);
}

std::optional<DeviceRecordView> DeviceFileView::Record(std::size_t index) const {
  if (index >= RecordCount()) return std::nullopt;
  const auto size = LayoutOf(kind_).recordSize;
  return DeviceRecordView::Make(kind_, file_.subspan(index * size, size));
}

std::optional<std::size_t> DeviceFileView::FindSerial(std::string_view serial) const {
  std::string wanted = FieldText({reinterpret_cast<const std::uint8_t*>(serial.data()),
                                  serial.size()});
  if (wanted.empty()) return std::nullopt;
  for (std::size_t i = 0; i < RecordCount(); ++i)
    if (Record(i)->Serial() == wanted) return i;
  return std::nullopt;
}

std::optional<std::size_t> DeviceFileView::FirstFree() const {
  for (std::size_t i = 0; i < RecordCount(); ++i)
    if (Record(i)->IsFree()) return i;
  return std::nullopt;
}

std::optional<std::string> DeviceConfigFileName(std::string_view serial) {
  if (!IsValidSerial(serial)) return std::nullopt;
  return std::string(serial);
}

std::optional<std::string> MskFileName(std::string_view serial) {
  if (!IsValidSerial(serial)) return std::nullopt;
  return std::string(names::kMskFilePrefix).append(serial);
}

std::optional<MskValues> ParseMskFile(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 2) return std::nullopt;
  return MskValues{bytes[0], bytes[1]};
}

std::array<std::uint8_t, 2> EncodeMskFile(MskValues values) { return {values.msk1, values.msk2}; }

}  // namespace vl
