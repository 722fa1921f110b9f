#include "server/RecordKey.h"

#include <algorithm>
#include <cstring>

#include "common/ConsoleField.h"
#include "common/Names.h"
#include "common/platform/Cp1251.h"

namespace vl::server {
namespace {

constexpr std::size_t kLineNameWidth = 30;
constexpr std::size_t kDateTimeWidth = 30;
constexpr std::size_t kNumberWidth = 50;
constexpr std::size_t kCallerIdWidth = 50;
static_assert(kLineNameWidth + kDateTimeWidth + kNumberWidth + kCallerIdWidth == kRecordKeySize);

// One number of the key: exactly `count` digits at the 1-based place `from1`, within its range.
struct Piece {
  const char* name;
  std::size_t from1, count;
  int low, high;
};

// The pieces of a date "dd.mm.yyyy" and of a time at the given places.
constexpr Piece kDate[] = {{"day", 1, 2, 1, 31}, {"month", 4, 2, 1, 12}, {"year", 7, 4, 0, 9999}};

FormatResult<std::string> Digits(std::string_view text, const Piece& piece) {
  if (piece.from1 - 1 + piece.count > text.size() ||
      !std::all_of(text.begin() + piece.from1 - 1, text.begin() + piece.from1 - 1 + piece.count,
                   [](char c) { return c >= '0' && c <= '9'; }))
    return FormatError{std::string("the ") + piece.name + " is not " + std::to_string(piece.count) + " digits"};
  std::string digits(text.substr(piece.from1 - 1, piece.count));
  const int value = std::stoi(digits);
  if (value < piece.low || value > piece.high)
    return FormatError{std::string("the ") + piece.name + " " + digits + " is out of range"};
  return digits;
}

// `times`: hours, minutes and seconds at their places in `time`.
FormatResult<RecordId> Make(std::string_view lineName, std::string_view date, std::string_view time,
                            std::size_t hourAt, std::size_t minuteAt, std::size_t secondAt) {
  const Piece clock[] = {{"hour", hourAt, 2, 0, 23}, {"minute", minuteAt, 2, 0, 59}, {"second", secondAt, 2, 0, 59}};
  std::string d[3], t[3];
  for (int i = 0; i < 3; ++i) {
    FormatResult<std::string> datePiece = Digits(date, kDate[i]);
    if (!datePiece) return FormatError{datePiece.error()};
    d[i] = std::move(*datePiece);
  }
  for (int i = 0; i < 3; ++i) {
    FormatResult<std::string> timePiece = Digits(time, clock[i]);
    if (!timePiece) return FormatError{timePiece.error()};
    t[i] = std::move(*timePiece);
  }
  if (lineName.find("..") != std::string_view::npos) return FormatError{"the line name holds \"..\""};
  return RecordId{std::string(lineName), d[2] + d[1] + d[0], t[0] + ":" + t[1] + ":" + t[2]};
}

}  // namespace

RecordKeyFields ReadRecordKeyFields(FieldConnection& connection) {
  RecordKeyFields f;
  f.LineName = ReadField(connection, kLineNameWidth);
  f.DateTime = ReadField(connection, kDateTimeWidth);
  ReadField(connection, kNumberWidth);
  ReadField(connection, kCallerIdWidth);
  return f;
}

FormatResult<RecordId> ParseRecordKey(std::string_view lineName, std::string_view dateTime) {
  return Make(lineName, dateTime, dateTime, 12, 15, 18);
}

FormatResult<RecordId> ParseRecordDateAndTime(std::string_view lineName, std::string_view date,
                                              std::string_view time) {
  return Make(lineName, date, time, 1, 4, 7);
}

std::optional<std::string> StoredRecordingPath(const std::string& storageFolder, const RecordId& id) {
  std::string line = id.LineName;
  for (char& c : line)
    if (c != '\0' && std::strchr("\\/|:*?\"<>", c)) c = '0';
  // A NUL would end the path early; "." and ".." can no longer form a name once the time
  // digits follow, but the key refuses ".." anyway.
  if (line.find('\0') != std::string::npos || id.Date.size() != 8 || id.Time.size() != 8) return std::nullopt;
  std::string time = id.Time.substr(0, 2) + id.Time.substr(3, 2) + id.Time.substr(6, 2);
  std::string folder = storageFolder;
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/" + std::string(names::kVoiceData) + "/" + id.Date + "/" + Cp1251ToUtf8(line + time) + ".wav";
}

}  // namespace vl::server
