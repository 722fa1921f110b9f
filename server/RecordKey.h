// Which stored recording and which rows of `calls` a console's key names: the line name
// and the start "dd.mm.yyyy hh mm ss". Every piece must be the exact digits of its place
// and the file must lie in its day folder of the store, so no key reaches any other file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/FieldConnection.h"
#include "common/FormatResult.h"

namespace vl::server {

// The 160-byte unit of "i" and "n": line name 30, start 30, number 50, caller id 50 (the
// last two are read and not used).
inline constexpr std::size_t kRecordKeySize = 160;

struct RecordKeyFields {
  std::string LineName;  // CP1251
  std::string DateTime;
};

RecordKeyFields ReadRecordKeyFields(FieldConnection& connection);

struct RecordId {
  std::string LineName;  // CP1251, the row's CO
  std::string Date;      // yyyymmdd: the day folder and the row's DATE
  std::string Time;      // hh:mm:ss: the row's TIME
};

// From "dd.mm.yyyy hh mm ss" (only the digit places are read; the characters between them
// are not looked at). A refusal names the first piece that is wrong.
FormatResult<RecordId> ParseRecordKey(std::string_view lineName, std::string_view dateTime);

// From "dd.mm.yyyy" and "hh:mm:ss" as the comment request sends them.
FormatResult<RecordId> ParseRecordDateAndTime(std::string_view lineName, std::string_view date,
                                              std::string_view time);

// <storageFolder>/VoiceData/<yyyymmdd>/<line name with \ / | : * ? " < > made '0'><hhmmss>.wav,
// the name in UTF-8; nullopt for a line name that could leave the day folder.
std::optional<std::string> StoredRecordingPath(const std::string& storageFolder, const RecordId& id);

}  // namespace vl::server
