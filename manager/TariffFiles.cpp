#include "manager/TariffFiles.h"

#include <algorithm>

#include "common/BlankPaddedText.h"
#include "common/ByteCoding.h"

namespace vl {
namespace {

// A text field: up to its first NUL, blanks dropped at both ends.
std::string Field(std::string_view record, std::size_t at, std::size_t length) {
  std::string_view text = record.substr(at, length);
  return TrimBlanks(text.substr(0, text.find('\0')));
}

}  // namespace

std::uint64_t DbfHeader::WholeRecords(std::uint64_t fileSize) const {
  if (recordLength == 0 || fileSize < headerLength) return 0;
  return std::min<std::uint64_t>(recordCount, (fileSize - headerLength) / recordLength);
}

FormatResult<DbfHeader> ParseDbfHeader(std::string_view bytes) {
  ByteReader in(bytes);
  DbfHeader h;
  if (!in.Skip(4) || !in.Le32(h.recordCount) || !in.Le16(h.headerLength) || !in.Le16(h.recordLength))
    return FormatError{"the header is cut short"};
  if (h.headerLength < kDbfHeaderPrefixSize) return FormatError{"header length " + std::to_string(h.headerLength)};
  if (h.recordLength < kTariffRecordMinLength)
    return FormatError{"record length " + std::to_string(h.recordLength) + " holds not every field"};
  return h;
}

FormatResult<TariffCall> ParseTariffCall(std::string_view r) {
  if (r.size() < kTariffRecordMinLength) return FormatError{"the record is cut short"};
  TariffCall c;
  c.deleted = r[0] == '*';
  c.stamp = Field(r, 1, 8);
  c.trunkLine = Field(r, 9, 6);
  c.extension = Field(r, 19, 6);
  c.number = Field(r, 31, 35);
  c.transfer = r[67] == '*';
  c.firstCode = Field(r, 97, 5);
  c.secondCode = Field(r, 102, 5);
  c.callerId = Field(r, 132, 16);
  return c;
}

PbxLogLine ParsePbxLogTail(std::string_view tail) {
  PbxLogLine out;
  auto textAfter = [&](std::size_t comma) {
    std::size_t end = tail.find(',', comma + 1);
    return std::string(tail.substr(comma + 1, end == std::string_view::npos ? std::string_view::npos : end - comma - 1));
  };
  int commas = 0;
  for (std::size_t i = tail.size(); i-- > 1;) {
    if (tail[i] != ',') continue;
    ++commas;
    if (commas == 16) out.trunkLine = textAfter(i);
    if (commas == 19) {
      out.extension = textAfter(i);
      break;
    }
  }
  return out;
}

}  // namespace vl
