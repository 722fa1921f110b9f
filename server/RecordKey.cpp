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

// Exactly count digits at the 1-based place from1.
std::optional<std::string> Digits(std::string_view text, std::size_t from1, std::size_t count) {
  if (from1 - 1 + count > text.size()) return std::nullopt;
  std::string_view piece = text.substr(from1 - 1, count);
  if (!std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::string(piece);
}

bool InRange(const std::string& digits, int low, int high) {
  int v = std::stoi(digits);
  return v >= low && v <= high;
}

std::optional<RecordId> Make(std::string_view lineName, std::optional<std::string> d, std::optional<std::string> m,
                             std::optional<std::string> y, std::optional<std::string> hh,
                             std::optional<std::string> mm, std::optional<std::string> ss) {
  if (!d || !m || !y || !hh || !mm || !ss) return std::nullopt;
  if (!InRange(*d, 1, 31) || !InRange(*m, 1, 12) || !InRange(*hh, 0, 23) || !InRange(*mm, 0, 59) ||
      !InRange(*ss, 0, 59))
    return std::nullopt;
  if (lineName.find("..") != std::string_view::npos) return std::nullopt;
  return RecordId{std::string(lineName), *y + *m + *d, *hh + ":" + *mm + ":" + *ss};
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

std::optional<RecordId> ParseRecordKey(std::string_view lineName, std::string_view dateTime) {
  return Make(lineName, Digits(dateTime, 1, 2), Digits(dateTime, 4, 2), Digits(dateTime, 7, 4),
              Digits(dateTime, 12, 2), Digits(dateTime, 15, 2), Digits(dateTime, 18, 2));
}

std::optional<RecordId> ParseRecordDateAndTime(std::string_view lineName, std::string_view date,
                                               std::string_view time) {
  return Make(lineName, Digits(date, 1, 2), Digits(date, 4, 2), Digits(date, 7, 4), Digits(time, 1, 2),
              Digits(time, 4, 2), Digits(time, 7, 2));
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
