// The 200-byte call information of a stored recording (its tail) and of a new-record
// notice: "INUM" + number (35), "ICMT" + comment (28), "ICID" + caller id (28), "IEXT" +
// extension list (93), blank-padded CP1251. In a stored file the 40th byte (offset 39) is
// a code byte, written 0. Byte 0 is the keep mark: 'I' as written, 'N' when kept.
// Recordings of earlier installations carry two older layouts, read here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/FormatResult.h"

namespace vl {

inline constexpr std::size_t kRecordInfoBlockSize = 200;
inline constexpr char kKeepMarkFree = 'I';
inline constexpr char kKeepMarkKept = 'N';

enum class RecordTailLayout {
  Current,  // RecordInfoBlock
  V1,       // RecordInfoBlockV1: number 28, extensions 28, caller id 28, comment 100
  V2,       // RecordInfoBlockV2: number 35, extensions 28, caller id 28, comment 93
};

struct RecordInfo {
  RecordTailLayout Layout = RecordTailLayout::Current;
  char KeepMark = kKeepMarkFree;
  // Texts end at their first NUL and lose leading and trailing bytes of 32 or less.
  std::string Number;
  std::string Comment;
  std::string CallerId;
  std::string Extensions;
  // Offset 39 of a current-layout tail read as signed; 0 in the older layouts.
  std::int8_t CodeByte = 0;

  bool Kept() const { return KeepMark != kKeepMarkFree; }
};

// The block as built: the four tags always at offsets 0, 39, 71 and 103, each value
// blank-padded or cut to its area (number 35, comment 28 blanks, caller id 28,
// extensions 93).
std::string BuildRecordInfoBlock(std::string_view number, std::string_view extensions,
                                 std::string_view callerId);

// The tail appended to a stored recording: the block with its code byte (offset 39) 0.
std::string MakeStoredTail(std::string_view block);

// Which layout a 200-byte tail has, told only by bytes that no comment edit of any layout
// touches. A tail that carries the current tags "CMT" at 40 and "ICID" at 71 is current
// whatever its texts hold; otherwise V1 is told by 'I' at 32 or 'T' at 99, V2 by 'I' at
// 39, and the rest is current.
RecordTailLayout DetectRecordTailLayout(std::string_view tail);

// Reads a tail of exactly 200 bytes in whichever layout it has.
FormatResult<RecordInfo> ParseRecordTail(std::string_view tail);

// Reads a block known to be of the current layout (a notice's, whose offset 39 holds
// the 'I' of "ICMT"); its CodeByte is then that byte.
FormatResult<RecordInfo> ParseRecordInfoBlock(std::string_view block);

// The value areas of a current-layout block as written, blanks and all (a shorter block gives
// what it holds): what a notice hands on to the consoles unchanged.
struct RecordInfoAreas {
  std::string Number, Comment, CallerId, Extensions;
};
RecordInfoAreas RecordInfoAreasAsWritten(std::string_view block);

// The tail with its comment area replaced by comment, cut or blank-padded to the area of
// the tail's layout (28, 100 or 93 bytes); nothing else changes. REQUIRES: 200 bytes.
std::string SetTailComment(std::string_view tail, std::string_view comment);

}  // namespace vl
