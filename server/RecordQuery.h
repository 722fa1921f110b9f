// The record query "d": the request's fields, the period and filters formed from them,
// the rows of table `calls` visited newest first with the parts of transferred calls
// joined, and the result stream of the directed push "f" (progress, blocks of 100 rows).
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/FieldConnection.h"
#include "common/NumberList.h"
#include "common/platform/Mutex.h"
#include "server/RecordVisibility.h"

namespace vl::server {

inline constexpr std::size_t kResultRowWidth = 187;
inline constexpr std::size_t kRowsPerBlock = 100;
inline constexpr std::size_t kResultBlockWidth = 19000;
inline constexpr std::size_t kStreamFieldWidth = 10;

// Widths of the request's fields: four period texts, then a flag and a list three times.
inline constexpr std::size_t kQueryPeriodWidth = 30;
inline constexpr std::size_t kQueryFlagWidth = 1;
inline constexpr std::size_t kQueryListWidth = 500;
inline constexpr std::size_t kQueryRecordsFieldsSize = 4 * kQueryPeriodWidth + 3 * (kQueryFlagWidth + kQueryListWidth);

struct QueryRecordsFields {
  std::string DateFrom, TimeFrom, DateTo, TimeTo;  // 30 each
  std::string UseLineFilter, LineList;             // 1, 500
  std::string UseExtensionFilter, ExtensionList;   // 1, 500
  std::string UseNumberFilter, NumberList;         // 1, 500
};

// Reads the ten fields in order; throws ConnectionError when the console closes early.
QueryRecordsFields ReadQueryRecordsFields(FieldConnection& connection);

// The period as texts of table `calls` and as numbers (the file scan compares those).
struct QueryPeriod {
  std::string DateFrom, DateTo;  // yyyymmdd
  std::string TimeFrom, TimeTo;  // hh:mm:ss
  std::int64_t DateFromNumber = 0, DateToNumber = 0, TimeFromNumber = 0, TimeToNumber = 0;
};

// Day at 1-2, month 4-5, year 7-10 of a date; hours 1-2, minutes 4-5, seconds 7-8 of a
// time. nullopt when a piece is not all digits (the request is then dropped).
std::optional<QueryPeriod> FormQueryPeriod(const QueryRecordsFields& fields);

struct QueryFilters {
  bool UseLines = false;       // flag begins with '1'
  bool UseExtensions = false;  // flag does not begin with '0'
  bool UseNumbers = false;     // flag begins with '1'
  vl::NumberList Lines, Extensions, Numbers;
};

QueryFilters FormQueryFilters(const QueryRecordsFields& fields);

// The extension test of a record, shared by the database query and the file scan. One
// extension text compared whole (a stored single row, an old file's header):
bool ExtensionPasses(const QueryFilters& filters, const RecordVisibility& visibility, std::string_view ext);
// A list of extensions (a joined call, a file's tail): some item is in the filter list
// and some item is allowed.
bool ExtensionListPasses(const QueryFilters& filters, const RecordVisibility& visibility,
                         std::string_view extensions);

// One row of `calls`, texts in CP1251.
struct CallRow {
  std::string Co, Date, Time, Length, Ext, Number, CallerId, Comment;
  std::int64_t Iext = 0;
  std::int64_t NotAutoDel = 0;
};

// The line and number filters of a row (a line filter with an empty list passes the line
// " " alone, a number filter with an empty list the number " ").
bool ListFiltersPass(const QueryFilters& filters, const CallRow& row);

// The text cut to width, or blank-padded to it.
std::string PadRight(std::string_view text, std::size_t width);

// The 187 characters the console cuts into columns, appended to out.
void AppendResultRow(std::string& out, const CallRow& row);
inline std::string EncodeResultRow(const CallRow& row) {
  std::string out;
  AppendResultRow(out, row);
  return out;
}

// "hh:mm:ss" (one or two digits each) as seconds; nullopt when it does not read as a time.
std::optional<std::int64_t> ParseClockSeconds(std::string_view text);

// Joins the parts of transferred calls while the rows are visited newest first: further
// parts (IEXT 2) are held per line until the first part (IEXT 0) of that line comes.
class RecordJoiner {
 public:
  RecordJoiner(const QueryFilters& filters, const RecordVisibility& visibility)
      : filters_(filters), visibility_(visibility) {}

  // Whether the row yields a ResultRow. A first part joined with its held parts comes back
  // with their extensions appended to its Ext and the summed duration as its Length.
  bool Visit(CallRow& row);

 private:
  struct HeldParts {
    std::string Ext;
    std::int64_t Seconds = 0;
  };
  const QueryFilters& filters_;
  const RecordVisibility& visibility_;
  std::unordered_map<std::string, HeldParts> held_;
};

// Whole percentages of the rows visited, each written once, in increasing order.
class QueryProgress {
 public:
  explicit QueryProgress(std::int64_t total) : total_(total) {}
  // The percentage to write after another row, if it changed.
  std::optional<int> Step();

 private:
  std::int64_t total_;
  std::int64_t visited_ = 0;
  int last_ = 0;
};

// The period is a range of DATE and TIME: with the index on them the rows come in order,
// newest first, without a scan of the whole table or a sort. The form keeps one set, so each
// database file is tried once while the server runs.
class PeriodIndexes {
 public:
  void Ensure(sqlite3* db) EXCLUDES(mutex_);

 private:
  Mutex mutex_;
  std::set<std::string> done_ GUARDED_BY(mutex_);  // database files tried
};

// Runs the query on an open Records.db (its index made beforehand, PeriodIndexes) and
// writes the database-mode stream to out: a progress field for each new percentage of the
// rows visited, "y", the number of full blocks, the blocks, the remainder and the last
// block. The count comes before the blocks, so the rows are visited twice in one read
// transaction: first to count the result, then to write it block by block as the rows are
// read. Without an extension test SQLite counts the result itself and the progress follows
// from the number of rows in the period. A query holds one block, whatever its size. False
// when the database failed; a failed write throws ConnectionError.
bool StreamCallsQuery(sqlite3* db, const QueryPeriod& period, const QueryFilters& filters,
                      const RecordVisibility& visibility, FieldConnection& out);

}  // namespace vl::server
