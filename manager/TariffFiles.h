// The two files of the call-accounting program that VLManager reads, as far as it reads them.
//
// Calls.dbf is a dBase table: a header (record count at byte 4, header length at 8, record
// length at 10, all little-endian), then the records, each led by its deletion flag ('*'
// deleted), then the end-of-file byte 0x1A. The program appends a record and then counts it
// in the header, so the newest whole record is the last one that both the count and the file's
// size cover. The fields used, at bytes of a record (byte 0 is the deletion flag):
//
//   bytes     length  field
//   1..8        8     stamp            compared
//   9..14       6     trunk line       compared
//   19..24      6     extension        compared
//   31..65     35     number
//   67          1     mark: '*' is a transfer
//   97..101     5     first code       compared
//   102..106    5     second code      compared
//   132..147   16     caller id
//
// Texts end at their first NUL and lose their blanks at both ends. The compared fields tell a
// record from the one taken before.
//
// PbxCollect01.log is the PBX collector's comma-separated text; only its last 200 bytes are
// read: counting commas back from the end, the text after the 16th is the trunk line and after
// the 19th the extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/FormatResult.h"

namespace vl {

inline constexpr std::size_t kDbfHeaderPrefixSize = 12;
inline constexpr std::uint16_t kTariffRecordLength = 150;
// The shortest record that holds every field used.
inline constexpr std::uint16_t kTariffRecordMinLength = 148;
inline constexpr std::size_t kPbxLogTailSize = 200;

struct DbfHeader {
  std::uint32_t recordCount = 0;
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;

  // The records a file of fileSize bytes holds whole and counts.
  std::uint64_t WholeRecords(std::uint64_t fileSize) const;
  std::uint64_t RecordOffset(std::uint64_t index) const {
    return headerLength + index * static_cast<std::uint64_t>(recordLength);
  }
};

// The first kDbfHeaderPrefixSize bytes of the file; refused when a record could not hold the
// fields or would start inside the header's own fields.
FormatResult<DbfHeader> ParseDbfHeader(std::string_view bytes);

struct TariffCall {
  bool deleted = false;
  std::string stamp;
  std::string trunkLine;
  std::string extension;
  std::string number;
  bool transfer = false;
  std::string firstCode;
  std::string secondCode;
  std::string callerId;

  // The fields that tell one record from another.
  bool SameRecord(const TariffCall& other) const {
    return stamp == other.stamp && trunkLine == other.trunkLine && extension == other.extension &&
           firstCode == other.firstCode && secondCode == other.secondCode;
  }
};

// One record, at least kTariffRecordMinLength bytes.
FormatResult<TariffCall> ParseTariffCall(std::string_view record);

struct PbxLogLine {
  std::string trunkLine;
  std::string extension;
};

// The fields of the collector log's tail (its last bytes, at most kPbxLogTailSize); texts whose
// comma is not in the tail stay empty. The first byte is never a comma that counts.
PbxLogLine ParsePbxLogTail(std::string_view tail);

}  // namespace vl
