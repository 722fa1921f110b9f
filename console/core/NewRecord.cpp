#include "console/core/NewRecord.h"

#include "common/ConsoleField.h"
#include "common/platform/Cp1251.h"

namespace vl::console {
namespace {

// "hh mm ss" -> "hh:mm:ss" (characters 3 and 6).
std::string WithColons(std::string text) {
  if (text.size() > 2) text[2] = ':';
  if (text.size() > 5) text[5] = ':';
  return text;
}

std::string Piece(std::string_view s, std::size_t pos, std::size_t len) {
  return pos < s.size() ? std::string(s.substr(pos, len)) : std::string();
}

}  // namespace

NewRecordPush NewRecordPushOfWire(const NewRecordPushFields& f) {
  return NewRecordPush{Cp1251ToUtf8(f.serial),   Cp1251ToUtf8(f.channel),    Cp1251ToUtf8(f.lineName),
                       Cp1251ToUtf8(f.start),    Cp1251ToUtf8(f.length),     Cp1251ToUtf8(f.number),
                       Cp1251ToUtf8(f.extensions), Cp1251ToUtf8(f.callerId), Cp1251ToUtf8(f.mark)};
}

std::optional<NewRecord> ParseNewRecordPush(std::string_view fields) {
  FormatResult<NewRecordPushFields> f = DecodeNewRecordPushFields(fields);
  if (!f) return std::nullopt;
  return NewRecordOf(NewRecordPushOfWire(*f));
}

NewRecord NewRecordOf(const NewRecordPush& push) {
  NewRecord r;
  r.DeviceSerial = push.serial;
  r.Line = push.channel;
  r.LineName = push.lineName;
  const std::string& dt = push.dateTime;
  r.RecordDate = Piece(dt, 0, 10);
  r.RecordTime = WithColons(Piece(dt, 11, 8));
  r.RecordLength = WithColons(push.length);
  r.Number = push.number;
  r.Extensions = push.extensions;
  r.CallerId = push.callerId;
  r.Mark = push.mark;
  r.StartKey = Piece(dt, 6, 4) + Piece(dt, 3, 2) + Piece(dt, 0, 2) + "," + Piece(dt, 11, 2) +
               Piece(dt, 14, 2) + Piece(dt, 17, 2);
  return r;
}

std::optional<int> AcceptNewRecord(const ActiveQuery& query, const NewRecord& record) {
  std::optional<std::int64_t> mark = ParseFieldNumber(UnpackField(record.Mark));
  std::optional<std::int64_t> start = ParseStartKey(record.StartKey);
  if (!mark || !start || *mark < 0 || *mark > 999) return std::nullopt;
  int m = static_cast<int>(*mark);

  if (*start < query.From || *start > query.To) return std::nullopt;
  if (query.ByLines && !query.Lines.Contains(record.LineName)) return std::nullopt;
  if (query.ByNumbers && !query.Numbers.Contains(record.Number)) return std::nullopt;
  if (!query.ByExtensions) return m;

  NumberList own(record.Extensions);
  std::optional<std::vector<std::string>> texts = own.Texts();
  if (!texts) {
    // A range too large to list: only the whole list can be compared.
    if (m != 0) return std::nullopt;
    return own.Intersects(query.Extensions) ? std::optional<int>(m) : std::nullopt;
  }
  if (texts->empty()) texts->emplace_back();
  if (m != 0) {
    std::size_t j = static_cast<std::size_t>(m - 1);
    if (j >= texts->size() || !query.Extensions.Contains((*texts)[j])) return std::nullopt;
    return m;
  }
  for (const std::string& ext : *texts)
    if (query.Extensions.Contains(ext)) return m;
  return std::nullopt;
}

}  // namespace vl::console
