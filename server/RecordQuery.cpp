#include "server/RecordQuery.h"

#include <algorithm>

#include "common/ConsoleField.h"
#include "common/platform/Cp1251.h"
#include "server/RecordsDatabase.h"

namespace vl::server {
namespace {


bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view Piece(std::string_view text, std::size_t from1, std::size_t length) {
  if (from1 - 1 >= text.size()) return {};
  return text.substr(from1 - 1, length);
}

std::int64_t Number(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// yyyymmdd of "dd.mm.yyyy"; nullopt when a piece is not a number.
std::optional<std::string> DateDigits(std::string_view date) {
  std::string_view d = Piece(date, 1, 2), m = Piece(date, 4, 2), y = Piece(date, 7, 4);
  if (!AllDigits(d) || !AllDigits(m) || !AllDigits(y)) return std::nullopt;
  return std::string(y) + std::string(m) + std::string(d);
}

// The three pairs of "hh:mm:ss" (at 1, 4, 7).
std::optional<std::string> TimePairs(std::string_view time) {
  std::string_view h = Piece(time, 1, 2), m = Piece(time, 4, 2), s = Piece(time, 7, 2);
  if (!AllDigits(h) || !AllDigits(m) || !AllDigits(s)) return std::nullopt;
  return std::string(h) + std::string(m) + std::string(s);
}

std::string Colons(const std::string& hhmmss) {
  return hhmmss.substr(0, 2) + ":" + hhmmss.substr(2, 2) + ":" + hhmmss.substr(4);
}

std::string ClockText(std::int64_t seconds) {
  seconds %= 24 * 3600;
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return out;
}

// The period only; the line and number filters are applied to the rows as they are read
// (ListFiltersPass), so counting the period needs no more than the DATE and TIME index.
constexpr const char* kPeriodWhere =
    " FROM calls WHERE \"DATE\" >= ?1 AND \"DATE\" <= ?2"
    " AND (\"TIME\" >= ?3 OR \"DATE\" <> ?1) AND (\"TIME\" <= ?4 OR \"DATE\" <> ?2)";
// Newest first; rows of one moment in the reverse of their insertion, as a backward walk
// over the ascending order visits them.
constexpr const char* kNewestFirst = " ORDER BY \"DATE\" DESC, \"TIME\" DESC, rowid DESC";

// A query's pages are read once or twice in order: a small cache keeps fifty queries at once
// small, and the system's file cache holds the pages meanwhile.
constexpr const char* kQueryCacheSize = "PRAGMA cache_size = -512";

// Columns as both passes select them; the first pass leaves out (NULL) what its decision
// does not need.
enum Column { kCo, kDate, kTime, kLength, kExt, kIext, kNumber, kCallerId, kComment, kNotAutoDel };

void ReadRow(sqlite3_stmt* s, CallRow& row) {
  row.Co = ColumnText(s, kCo);
  row.Date = ColumnText(s, kDate);
  row.Time = ColumnText(s, kTime);
  row.Length = ColumnText(s, kLength);
  row.Ext = ColumnText(s, kExt);
  row.Iext = sqlite3_column_int64(s, kIext);
  row.Number = ColumnText(s, kNumber);
  row.CallerId = ColumnText(s, kCallerId);
  row.Comment = ColumnText(s, kComment);
  row.NotAutoDel = sqlite3_column_int64(s, kNotAutoDel);
}

// Appends text cut or blank-padded to width.
void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t n = std::min(text.size(), width);
  out.append(text.data(), n);
  out.append(width - n, ' ');
}

void BindPeriod(sqlite3_stmt* s, const QueryPeriod& period) {
  BindText(s, 1, period.DateFrom);
  BindText(s, 2, period.DateTo);
  BindText(s, 3, period.TimeFrom);
  BindText(s, 4, period.TimeTo);
}

// A read transaction, so the count and the rows see the same database.
struct ReadTransaction {
  sqlite3* db;
  bool open;
  explicit ReadTransaction(sqlite3* d) : db(d), open(sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}
  ~ReadTransaction() {
    if (open) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
};

}  // namespace

QueryRecordsFields ReadQueryRecordsFields(FieldConnection& c) {
  QueryRecordsFields f;
  f.DateFrom = ReadField(c, kQueryPeriodWidth);
  f.TimeFrom = ReadField(c, kQueryPeriodWidth);
  f.DateTo = ReadField(c, kQueryPeriodWidth);
  f.TimeTo = ReadField(c, kQueryPeriodWidth);
  f.UseLineFilter = ReadField(c, kQueryFlagWidth);
  f.LineList = ReadField(c, kQueryListWidth);
  f.UseExtensionFilter = ReadField(c, kQueryFlagWidth);
  f.ExtensionList = ReadField(c, kQueryListWidth);
  f.UseNumberFilter = ReadField(c, kQueryFlagWidth);
  f.NumberList = ReadField(c, kQueryListWidth);
  return f;
}

std::optional<QueryPeriod> FormQueryPeriod(const QueryRecordsFields& fields) {
  std::optional<std::string> dateFrom = DateDigits(fields.DateFrom), dateTo = DateDigits(fields.DateTo);
  std::optional<std::string> timeFrom = TimePairs(fields.TimeFrom), timeTo = TimePairs(fields.TimeTo);
  if (!dateFrom || !dateTo || !timeFrom || !timeTo) return std::nullopt;
  QueryPeriod p;
  p.DateFrom = *dateFrom;
  p.DateTo = *dateTo;
  p.TimeFrom = Colons(*timeFrom);
  p.TimeTo = Colons(*timeTo);
  p.DateFromNumber = Number(*dateFrom);
  p.DateToNumber = Number(*dateTo);
  p.TimeFromNumber = Number(*timeFrom);
  p.TimeToNumber = Number(*timeTo);
  return p;
}

QueryFilters FormQueryFilters(const QueryRecordsFields& fields) {
  QueryFilters f;
  f.UseLines = !fields.UseLineFilter.empty() && fields.UseLineFilter[0] == '1';
  f.UseExtensions = fields.UseExtensionFilter.empty() || fields.UseExtensionFilter[0] != '0';
  f.UseNumbers = !fields.UseNumberFilter.empty() && fields.UseNumberFilter[0] == '1';
  f.Lines.Add(fields.LineList);
  f.Extensions.Add(fields.ExtensionList);
  f.Numbers.Add(fields.NumberList);
  return f;
}

bool ExtensionPasses(const QueryFilters& filters, const RecordVisibility& visibility, std::string_view ext) {
  if (filters.UseExtensions && !filters.Extensions.Contains(ext)) return false;
  return visibility.SeesSingle(ext);
}

bool ExtensionListPasses(const QueryFilters& filters, const RecordVisibility& visibility,
                         std::string_view extensions) {
  if (filters.UseExtensions && !vl::NumberList(extensions).Intersects(filters.Extensions)) return false;
  return visibility.SeesJoined(extensions);
}

bool ListFiltersPass(const QueryFilters& filters, const CallRow& row) {
  if (filters.UseLines && !(filters.Lines.Empty() ? row.Co == " " : filters.Lines.Contains(row.Co))) return false;
  if (filters.UseNumbers) {
    if (filters.Numbers.Empty()) return row.Number == " ";
    return filters.Numbers.Contains(row.Number) || filters.Numbers.Contains(row.CallerId);
  }
  return true;
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out;
  AppendPadded(out, text, width);
  return out;
}

void AppendResultRow(std::string& out, const CallRow& row) {
  const std::size_t start = out.size();
  if (row.Date.size() == 8) {
    const std::string_view d(row.Date);
    char date[10] = {d[6], d[7], '.', d[4], d[5], '.', d[0], d[1], d[2], d[3]};
    out.append(date, sizeof date);
  } else {
    out += row.Date;
  }
  out += ' ';
  out += row.Time;
  // The first column is date and time together, cut or padded as one text.
  out.resize(std::min(out.size(), start + 20));
  out.append(start + 20 - out.size(), ' ');
  AppendPadded(out, row.Co, 20);
  AppendPadded(out, row.Length, 10);
  AppendPadded(out, row.Number, 35);
  AppendPadded(out, row.Ext, 50);
  AppendPadded(out, row.CallerId, 30);
  AppendPadded(out, row.Comment, 20);
  // Single digits: the columns only hold 0, 1 (and 2 for IEXT).
  AppendPadded(out, std::to_string(row.NotAutoDel), 1);
  AppendPadded(out, std::to_string(row.Iext), 1);
}

std::optional<std::int64_t> ParseClockSeconds(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int index = 0, digits = 0;
  for (char c : text) {
    if (c == ':') {
      if (digits == 0 || ++index > 2) return std::nullopt;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 2) {
      parts[index] = parts[index] * 10 + (c - '0');
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (index != 2 || digits == 0 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

bool RecordJoiner::Visit(CallRow& row) {
  // An unreadable length counts as none rather than ending the whole result.
  std::int64_t seconds = ParseClockSeconds(row.Length).value_or(0);
  if (row.Iext == 2) {
    auto it = held_.find(row.Co);
    if (it == held_.end()) {
      held_.emplace(row.Co, HeldParts{row.Ext, seconds});
    } else {
      it->second.Ext = row.Ext + "," + it->second.Ext;
      it->second.Seconds += seconds;
    }
    return false;
  }
  if (row.Iext != 0 && row.Iext != 1) return false;
  if (row.Iext == 0) {
    auto it = held_.find(row.Co);
    if (it != held_.end()) {
      row.Ext += ",";
      row.Ext += it->second.Ext;
      row.Length = ClockText(it->second.Seconds + seconds);
      held_.erase(it);
      return ExtensionListPasses(filters_, visibility_, row.Ext);
    }
  }
  return ExtensionPasses(filters_, visibility_, row.Ext);
}

void PeriodIndexes::Ensure(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  MutexLock lock(mutex_);
  if (!file || !done_.insert(file).second) return;
  sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS calls_date_time ON calls (\"DATE\", \"TIME\")", nullptr, nullptr,
               nullptr);
}

std::optional<int> QueryProgress::Step() {
  ++visited_;
  if (total_ <= 0) return std::nullopt;
  int p = static_cast<int>(std::min<std::int64_t>(visited_ * 100 / total_, 100));
  if (p == last_) return std::nullopt;
  last_ = p;
  return p;
}

namespace {

// listed(CO, NUMBER, CALLERID): whether a row passes the query's line and number filters
// (a column the filters do not test is passed as NULL).
void ListedFunction(sqlite3_context* context, int, sqlite3_value** values) {
  const auto* filters = static_cast<const QueryFilters*>(sqlite3_user_data(context));
  auto text = [](sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? Utf8ToCp1251(std::string_view(reinterpret_cast<const char*>(t),
                                             static_cast<std::size_t>(sqlite3_value_bytes(v))))
             : std::string();
  };
  CallRow row;
  row.Co = text(values[0]);
  row.Number = text(values[1]);
  row.CallerId = text(values[2]);
  sqlite3_result_int(context, ListFiltersPass(*filters, row) ? 1 : 0);
}

// The rows of the period, and how many of them are rows of the result, when no extension
// test applies: then every single row and first part that passes the list filters is one
// row of the result, whatever was joined into it, and SQLite counts them without handing
// over a row. IEXT is read as sqlite3_column_int64 reads it (NULL and text as 0).
bool CountWithoutJoins(sqlite3* db, const QueryPeriod& period, const QueryFilters& filters, std::int64_t& rows,
                       std::uint64_t& total) {
  const bool lists = filters.UseLines || filters.UseNumbers;
  if (lists && sqlite3_create_function_v2(db, "listed", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                          const_cast<QueryFilters*>(&filters), ListedFunction, nullptr, nullptr,
                                          nullptr) != SQLITE_OK)
    return false;
  std::string passes = "COALESCE(CAST(IEXT AS INTEGER), 0) IN (0, 1)";
  if (lists)
    passes += std::string(" AND listed(") + (filters.UseLines ? "CO" : "NULL") + ", " +
              (filters.UseNumbers ? "NUMBER, CALLERID" : "NULL, NULL") + ")";
  Statement count = Prepare(db, "SELECT COUNT(*), COALESCE(SUM(" + passes + "), 0)" + kPeriodWhere);
  if (!count) return false;
  BindPeriod(count.get(), period);
  if (sqlite3_step(count.get()) != SQLITE_ROW) return false;
  rows = sqlite3_column_int64(count.get(), 0);
  total = static_cast<std::uint64_t>(sqlite3_column_int64(count.get(), 1));
  return true;
}

}  // namespace

bool StreamCallsQuery(sqlite3* db, const QueryPeriod& period, const QueryFilters& filters,
                      const RecordVisibility& visibility, FieldConnection& out) {
  sqlite3_exec(db, kQueryCacheSize, nullptr, nullptr, nullptr);
  ReadTransaction transaction(db);

  std::uint64_t total = 0;
  CallRow row;
  int rc;
  const bool joins = filters.UseExtensions || !visibility.Unrestricted;
  if (!joins) {
    std::int64_t rows = 0;
    if (!CountWithoutJoins(db, period, filters, rows, total)) return false;
    // The progress a visit of the period's rows writes.
    QueryProgress percent(rows);
    for (std::int64_t i = 0; i < rows; ++i)
      if (std::optional<int> p = percent.Step()) WriteField(out, std::to_string(*p), kStreamFieldWidth);
  } else {
    Statement count = Prepare(db, std::string("SELECT COUNT(*)") + kPeriodWhere);
    if (!count) return false;
    BindPeriod(count.get(), period);
    if (sqlite3_step(count.get()) != SQLITE_ROW) return false;
    QueryProgress percent(sqlite3_column_int64(count.get(), 0));
    count.reset();

    // First pass: which rows the result holds, deciding each joined call on all its parts.
    std::string columns = std::string("CO, NULL, NULL, NULL, EXT, IEXT, ") +
                          (filters.UseNumbers ? "NUMBER, CALLERID" : "NULL, NULL") + ", NULL, NULL";
    Statement decide = Prepare(db, "SELECT " + columns + kPeriodWhere + kNewestFirst);
    if (!decide) return false;
    BindPeriod(decide.get(), period);
    RecordJoiner joiner(filters, visibility);
    while ((rc = sqlite3_step(decide.get())) == SQLITE_ROW) {
      ReadRow(decide.get(), row);
      if (ListFiltersPass(filters, row) && joiner.Visit(row)) ++total;
      if (std::optional<int> p = percent.Step()) WriteField(out, std::to_string(*p), kStreamFieldWidth);
    }
    if (rc != SQLITE_DONE) return false;
  }

  const std::uint64_t full = total / kRowsPerBlock, rest = total % kRowsPerBlock;
  WriteField(out, "y", kStreamFieldWidth);
  WriteField(out, std::to_string(full), kStreamFieldWidth);

  // Second pass: the same rows in the same order, written a block at a time.
  Statement select = Prepare(db, std::string("SELECT CO, \"DATE\", \"TIME\", LENGTH, EXT, IEXT, NUMBER, CALLERID,"
                                             " COMMENT, NOTAUTODEL") + kPeriodWhere + kNewestFirst);
  if (!select) return false;
  BindPeriod(select.get(), period);
  RecordJoiner again(filters, visibility);
  std::string block;
  block.reserve(kRowsPerBlock * kResultRowWidth);
  std::uint64_t written = 0;
  while (written < total && (rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    ReadRow(select.get(), row);
    if (!ListFiltersPass(filters, row) || !again.Visit(row)) continue;
    AppendResultRow(block, row);
    ++written;
    if (written <= full * kRowsPerBlock && written % kRowsPerBlock == 0) {
      WriteField(out, block, kResultBlockWidth);
      block.clear();
      if (written == full * kRowsPerBlock) WriteField(out, std::to_string(rest), kStreamFieldWidth);
    }
  }
  // One snapshot for both passes: the second finds the rows the first counted.
  if (written != total) return false;
  if (full == 0) WriteField(out, std::to_string(rest), kStreamFieldWidth);
  if (rest != 0) WriteField(out, block, kResultBlockWidth);
  return true;
}

}  // namespace vl::server
