#include "common/RecordInfoBlock.h"

#include "common/ConsoleField.h"

namespace vl {
namespace {

struct Area {
  std::size_t offset;
  std::size_t size;
};

struct LayoutAreas {
  Area number, extensions, callerId, comment;
};

constexpr LayoutAreas kCurrent{{4, 35}, {107, 93}, {75, 28}, {43, 28}};
constexpr LayoutAreas kV1{{4, 28}, {36, 28}, {68, 28}, {100, 100}};
constexpr LayoutAreas kV2{{4, 35}, {43, 28}, {75, 28}, {107, 93}};
constexpr std::size_t kCodeByteOffset = 39;

const LayoutAreas& AreasOf(RecordTailLayout layout) {
  switch (layout) {
    case RecordTailLayout::V1: return kV1;
    case RecordTailLayout::V2: return kV2;
    case RecordTailLayout::Current: break;
  }
  return kCurrent;
}

std::string FieldText(std::string_view block, Area a) {
  return UnpackField(block.substr(a.offset, a.size));
}

// Appends tag + value, blank-padded or cut so the block ends at end.
void AppendArea(std::string& block, std::string_view tag, std::string_view value,
                std::size_t end) {
  block += tag;
  block += value;
  block.resize(end, ' ');
}

RecordInfo Read(std::string_view block, RecordTailLayout layout) {
  const LayoutAreas& a = AreasOf(layout);
  RecordInfo info;
  info.Layout = layout;
  info.KeepMark = block[0];
  info.Number = FieldText(block, a.number);
  info.Extensions = FieldText(block, a.extensions);
  info.CallerId = FieldText(block, a.callerId);
  info.Comment = FieldText(block, a.comment);
  if (layout == RecordTailLayout::Current)
    info.CodeByte = static_cast<std::int8_t>(block[kCodeByteOffset]);
  return info;
}

FormatError WrongSize(std::string_view what, std::size_t size) {
  return FormatError{std::string(what) + " of " + std::to_string(size) +
                     " bytes, not 200"};
}

}  // namespace

std::string BuildRecordInfoBlock(std::string_view number, std::string_view extensions,
                                 std::string_view callerId) {
  std::string block;
  AppendArea(block, "INUM", number, 39);
  AppendArea(block, "ICMT", "", 71);
  AppendArea(block, "ICID", callerId, 103);
  AppendArea(block, "IEXT", extensions, kRecordInfoBlockSize);
  return block;
}

RecordInfoAreas RecordInfoAreasAsWritten(std::string_view block) {
  auto area = [&](Area a) { return a.offset < block.size() ? std::string(block.substr(a.offset, a.size)) : std::string(); };
  return {area(kCurrent.number), area(kCurrent.comment), area(kCurrent.callerId), area(kCurrent.extensions)};
}

std::string MakeStoredTail(std::string_view block) {
  std::string tail(block);
  if (tail.size() > kCodeByteOffset) tail[kCodeByteOffset] = '\0';
  return tail;
}

RecordTailLayout DetectRecordTailLayout(std::string_view tail) {
  if (tail.size() < kRecordInfoBlockSize) return RecordTailLayout::Current;
  // Only bytes outside every layout's comment area decide (comments: 43-70 current,
  // 100-199 V1, 107-199 V2), so a comment edit never turns one layout into another.
  if (tail.substr(40, 3) == "CMT" && tail.substr(71, 4) == "ICID") return RecordTailLayout::Current;
  if (tail[32] == 'I' || tail[99] == 'T') return RecordTailLayout::V1;
  if (tail[39] == 'I') return RecordTailLayout::V2;
  return RecordTailLayout::Current;
}

FormatResult<RecordInfo> ParseRecordTail(std::string_view tail) {
  if (tail.size() != kRecordInfoBlockSize) return WrongSize("record tail", tail.size());
  return Read(tail, DetectRecordTailLayout(tail));
}

FormatResult<RecordInfo> ParseRecordInfoBlock(std::string_view block) {
  if (block.size() != kRecordInfoBlockSize)
    return WrongSize("record information block", block.size());
  return Read(block, RecordTailLayout::Current);
}

std::string SetTailComment(std::string_view tail, std::string_view comment) {
  std::string out(tail);
  if (out.size() != kRecordInfoBlockSize) return out;
  Area a = AreasOf(DetectRecordTailLayout(tail)).comment;
  std::string value(comment.substr(0, a.size));
  value.resize(a.size, ' ');
  out.replace(a.offset, a.size, value);
  return out;
}

}  // namespace vl
