// The new-record push "a" that VLHttp sends every console for a recording VLManager announced:
// after the letter field, nine console fields: serial (30), channel (2), line name (30), start
// (30), length (10), number (35), extension list (100), caller id (30) and the mark (3). VLHttp
// builds it from the notice and the console reads it, both through this codec.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/FormatResult.h"
#include "common/NewRecordNotice.h"

namespace vl {

inline constexpr char kNewRecordPushLetter = 'a';
// The fields after the letter field.
inline constexpr std::size_t kNewRecordPushFieldsSize = 270;

// CP1251 texts. Encoded, each is cut to its field; decoded, each is unpacked (ends at its
// first NUL, blanks around it gone).
struct NewRecordPushFields {
  std::string serial, channel, lineName, start, length, number, extensions, callerId, mark;
  bool operator==(const NewRecordPushFields&) const = default;
};

// The notice's fields as they stand, blanks and all: serial, channel, line name, start,
// length, and from its call information the number, the extension list and the caller id;
// the mark "0".
NewRecordPushFields NewRecordPushOf(const NewRecordNotice& notice);

// The 270 bytes after the letter field.
std::string EncodeNewRecordPushFields(const NewRecordPushFields& fields);
// Exactly 270 bytes.
FormatResult<NewRecordPushFields> DecodeNewRecordPushFields(std::string_view bytes);

}  // namespace vl
