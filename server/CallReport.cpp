#include "server/CallReport.h"

#include <algorithm>

#include "common/ConsoleField.h"
#include "server/RecordQuery.h"
#include "server/RecordsDatabase.h"

namespace vl::server {
namespace {

constexpr std::size_t kRowCountWidth = 10;
constexpr const char* kIncoming = "incoming";

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// vl_seconds(LENGTH): the seconds of "hh:mm:ss", 0 for anything else.
void SecondsFunction(sqlite3_context* context, int, sqlite3_value** args) {
  const unsigned char* text = sqlite3_value_text(args[0]);
  std::int64_t seconds = 0;
  if (text)
    seconds = ParseClockSeconds(std::string_view(reinterpret_cast<const char*>(text),
                                                 static_cast<std::size_t>(sqlite3_value_bytes(args[0]))))
                  .value_or(0);
  sqlite3_result_int64(context, seconds);
}

}  // namespace

ReportGrouping ReportGroupingOf(std::string_view text) {
  return text == "0" ? ReportGrouping::Extension : ReportGrouping::Line;
}

std::optional<std::string> ReportDay(std::string_view date) {
  if (date.size() < 10) return std::nullopt;
  std::string_view d = date.substr(0, 2), m = date.substr(3, 2), y = date.substr(6, 4);
  if (!AllDigits(d) || !AllDigits(m) || !AllDigits(y)) return std::nullopt;
  return std::string(y) + std::string(m) + std::string(d);
}

std::optional<std::vector<ReportRow>> RunCallReport(sqlite3* db, const std::string& from, const std::string& to,
                                                    ReportGrouping grouping) {
  if (sqlite3_create_function(db, "vl_seconds", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SecondsFunction,
                              nullptr, nullptr) != SQLITE_OK)
    return std::nullopt;
  // The key is one of two fixed column names; every value is a parameter.
  const std::string key = grouping == ReportGrouping::Extension ? "EXT" : "CO";
  Statement s = Prepare(db,
                        "SELECT " + key +
                            ","
                            " SUM(NUMBER IS ?3), SUM(CASE WHEN NUMBER IS ?3 THEN vl_seconds(LENGTH) ELSE 0 END),"
                            " SUM(NUMBER IS NOT ?3), SUM(CASE WHEN NUMBER IS NOT ?3 THEN vl_seconds(LENGTH) ELSE 0 END),"
                            " COUNT(*), SUM(vl_seconds(LENGTH))"
                            " FROM calls WHERE \"DATE\" >= ?1 AND \"DATE\" <= ?2 AND TRIM(COALESCE(EXT, '')) <> ''"
                            " GROUP BY " + key + " ORDER BY " + key);
  if (!s) return std::nullopt;
  BindText(s.get(), 1, from);
  BindText(s.get(), 2, to);
  BindText(s.get(), 3, kIncoming);
  std::vector<ReportRow> rows;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    ReportRow r;
    r.Key = ColumnText(s.get(), 0);
    r.IncomingCount = sqlite3_column_int64(s.get(), 1);
    r.IncomingSeconds = sqlite3_column_int64(s.get(), 2);
    r.OtherCount = sqlite3_column_int64(s.get(), 3);
    r.OtherSeconds = sqlite3_column_int64(s.get(), 4);
    r.AllCount = sqlite3_column_int64(s.get(), 5);
    r.AllSeconds = sqlite3_column_int64(s.get(), 6);
    rows.push_back(std::move(r));
  }
  // Half a report would show totals that are wrong: a failure sends none.
  if (rc != SQLITE_DONE) return std::nullopt;
  return rows;
}

std::string EncodeReport(const std::vector<ReportRow>& rows) {
  std::string out = PackField(std::to_string(rows.size()), kRowCountWidth);
  auto field = [&](const std::string& text) { out += PackField(text, kReportFieldWidth); };
  for (const ReportRow& r : rows) {
    field(r.Key);
    field(std::to_string(r.IncomingCount));
    field(FormatSecondsColon(r.IncomingSeconds));
    field(std::to_string(r.OtherCount));
    field(FormatSecondsColon(r.OtherSeconds));
    field(std::to_string(r.AllCount));
    field(FormatSecondsColon(r.AllSeconds));
  }
  return out;
}

}  // namespace vl::server
