#include "console/core/RecordRequests.h"

#include "common/ConsoleField.h"
#include "common/platform/Cp1251.h"

namespace vl::console {
namespace {

std::string Field(std::string_view utf8, std::size_t width) {
  return PackField(Utf8ToCp1251(utf8), width);
}

}  // namespace

std::string RecordDateTime(std::string_view date, std::string_view time) {
  std::string t(time);
  if (t.size() > 2) t[2] = ' ';
  if (t.size() > 5) t[5] = ' ';
  return std::string(date) + " " + t;
}

std::string BuildRecordKey(const RecordRow& row) {
  return Field(row.Line, 30) + Field(RecordDateTime(row.Date, row.Time), 30) +
         Field(row.Number, 50) + Field(row.CallerId, 50);
}

std::string BuildGetRecordingRequest(const RecordRow& row) {
  return PackField("i", 2) + BuildRecordKey(row);
}

std::string BuildSetCommentRequest(const RecordRow& row, std::string_view comment) {
  return PackField("m", 2) + Field(row.Line, 30) + Field(row.Date, 30) + Field(row.Time, 30) +
         Field(comment, 100);
}

std::string BuildKeepRecordRequest(const RecordRow& row, bool keep) {
  return PackField("r", 2) + Field(row.Line, 30) +
         Field(RecordDateTime(row.Date, row.Time), 30) + PackField(keep ? "1" : "0", 1);
}

std::string BuildDeleteRecordsRequest(std::span<const RecordRow* const> rows) {
  std::string out = PackField("n", 2) + PackField(std::to_string(rows.size()), 10);
  for (const RecordRow* row : rows) out += BuildRecordKey(*row);
  return out;
}

}  // namespace vl::console
