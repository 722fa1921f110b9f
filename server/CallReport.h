// The call report "z": per extension or per line, the number and the total length of the
// incoming calls, of the others and of all, over the days of a range of table `calls`.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::server {

inline constexpr std::size_t kReportFieldWidth = 20;

enum class ReportGrouping { Extension, Line };

// "0" groups by extension; anything else by line.
ReportGrouping ReportGroupingOf(std::string_view text);

// yyyymmdd of "dd.mm.yyyy" (day 1-2, month 4-5, year 7-10); nullopt when a piece is not
// all digits.
std::optional<std::string> ReportDay(std::string_view date);

struct ReportRow {
  std::string Key;  // EXT or CO, CP1251
  std::int64_t IncomingCount = 0, IncomingSeconds = 0;
  std::int64_t OtherCount = 0, OtherSeconds = 0;
  std::int64_t AllCount = 0, AllSeconds = 0;
};

// The groups of the rows whose DATE lies from `from` to `to` (both yyyymmdd, inclusive)
// and whose EXT is not blank, ordered by key; a LENGTH that is no time counts as none.
// nullopt when the database fails.
std::optional<std::vector<ReportRow>> RunCallReport(sqlite3* db, const std::string& from, const std::string& to,
                                                    ReportGrouping grouping);

// RowCount, then seven 20-byte fields a row; totals as "hh:mm:ss" with whole hours kept.
std::string EncodeReport(const std::vector<ReportRow>& rows);

}  // namespace vl::server
