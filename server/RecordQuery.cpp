#include "server/RecordQuery.h"

#include <algorithm>

#include "common/ConsoleField.h"
#include "common/platform/Cp1251.h"
#include "server/RecordsDatabase.h"

namespace vl::server {
namespace {

constexpr std::size_t kDateTimeWidth = 30;
constexpr std::size_t kFlagWidth = 1;
constexpr std::size_t kListWidth = 500;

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

// Index of the list a vl_listed() call tests.
enum ListIndex { kLines = 0, kNumbers = 1 };

void ListedFunction(sqlite3_context* context, int, sqlite3_value** args) {
  const auto* filters = static_cast<const QueryFilters*>(sqlite3_user_data(context));
  const vl::NumberList& list = sqlite3_value_int(args[0]) == kLines ? filters->Lines : filters->Numbers;
  const unsigned char* text = sqlite3_value_text(args[1]);
  if (!text) {
    sqlite3_result_int(context, 0);
    return;
  }
  std::string value = Utf8ToCp1251(std::string_view(reinterpret_cast<const char*>(text),
                                                    static_cast<std::size_t>(sqlite3_value_bytes(args[1]))));
  sqlite3_result_int(context, list.Contains(value) ? 1 : 0);
}

// The period and the line and number filters; the lists are matched by vl_listed(), so a
// range given by its bounds never has to be listed.
std::string WhereClause(const QueryFilters& filters) {
  std::string where =
      " WHERE \"DATE\" >= ?1 AND \"DATE\" <= ?2"
      " AND (\"TIME\" >= ?3 OR \"DATE\" <> ?1) AND (\"TIME\" <= ?4 OR \"DATE\" <> ?2)";
  if (filters.UseLines)
    where += filters.Lines.Empty() ? " AND CO = ' '" : " AND vl_listed(0, CO)";
  if (filters.UseNumbers)
    where += filters.Numbers.Empty() ? " AND NUMBER = ' '"
                                     : " AND (vl_listed(1, NUMBER) OR vl_listed(1, CALLERID))";
  return where;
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
  f.DateFrom = ReadField(c, kDateTimeWidth);
  f.TimeFrom = ReadField(c, kDateTimeWidth);
  f.DateTo = ReadField(c, kDateTimeWidth);
  f.TimeTo = ReadField(c, kDateTimeWidth);
  f.UseLineFilter = ReadField(c, kFlagWidth);
  f.LineList = ReadField(c, kListWidth);
  f.UseExtensionFilter = ReadField(c, kFlagWidth);
  f.ExtensionList = ReadField(c, kListWidth);
  f.UseNumberFilter = ReadField(c, kFlagWidth);
  f.NumberList = ReadField(c, kListWidth);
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

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

std::string EncodeResultRow(const CallRow& row) {
  std::string date = row.Date.size() == 8 ? row.Date.substr(6, 2) + "." + row.Date.substr(4, 2) + "." + row.Date.substr(0, 4)
                                          : row.Date;
  std::string out;
  out.reserve(kResultRowWidth);
  out += PadRight(date + " " + row.Time, 20);
  out += PadRight(row.Co, 20);
  out += PadRight(row.Length, 10);
  out += PadRight(row.Number, 35);
  out += PadRight(row.Ext, 50);
  out += PadRight(row.CallerId, 30);
  out += PadRight(row.Comment, 20);
  // Single digits: the columns only hold 0, 1 (and 2 for IEXT).
  out += PadRight(std::to_string(row.NotAutoDel), 1);
  out += PadRight(std::to_string(row.Iext), 1);
  return out;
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

std::optional<std::string> RecordJoiner::Visit(const CallRow& row) {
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
    return std::nullopt;
  }
  if (row.Iext != 0 && row.Iext != 1) return std::nullopt;
  if (row.Iext == 0) {
    auto it = held_.find(row.Co);
    if (it != held_.end()) {
      CallRow joined = row;
      joined.Ext = row.Ext + "," + it->second.Ext;
      joined.Length = ClockText(it->second.Seconds + seconds);
      held_.erase(it);
      if (!ExtensionListPasses(filters_, visibility_, joined.Ext)) return std::nullopt;
      return EncodeResultRow(joined);
    }
  }
  if (!ExtensionPasses(filters_, visibility_, row.Ext)) return std::nullopt;
  return EncodeResultRow(row);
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

std::optional<std::vector<std::string>> RunCallsQuery(sqlite3* db, const QueryPeriod& period,
                                                      const QueryFilters& filters,
                                                      const RecordVisibility& visibility,
                                                      const std::function<bool(int)>& progress) {
  if (sqlite3_create_function(db, "vl_listed", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                              const_cast<QueryFilters*>(&filters), ListedFunction, nullptr, nullptr) != SQLITE_OK)
    return std::nullopt;
  ReadTransaction transaction(db);
  std::string where = WhereClause(filters);

  Statement count = Prepare(db, "SELECT COUNT(*) FROM calls" + where);
  if (!count) return std::nullopt;
  BindPeriod(count.get(), period);
  if (sqlite3_step(count.get()) != SQLITE_ROW) return std::nullopt;
  QueryProgress percent(sqlite3_column_int64(count.get(), 0));
  count.reset();

  // Newest first; rows of one moment in the reverse of their insertion, as a backward walk
  // over the ascending order visits them.
  Statement select = Prepare(db,
                             "SELECT CO, \"DATE\", \"TIME\", LENGTH, EXT, IEXT, NUMBER, CALLERID, COMMENT, NOTAUTODEL"
                             " FROM calls" + where + " ORDER BY \"DATE\" DESC, \"TIME\" DESC, rowid DESC");
  if (!select) return std::nullopt;
  BindPeriod(select.get(), period);
  RecordJoiner joiner(filters, visibility);
  std::vector<std::string> rows;
  CallRow row;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = select.get();
    row.Co = ColumnText(s, 0);
    row.Date = ColumnText(s, 1);
    row.Time = ColumnText(s, 2);
    row.Length = ColumnText(s, 3);
    row.Ext = ColumnText(s, 4);
    row.Iext = sqlite3_column_int64(s, 5);
    row.Number = ColumnText(s, 6);
    row.CallerId = ColumnText(s, 7);
    row.Comment = ColumnText(s, 8);
    row.NotAutoDel = sqlite3_column_int64(s, 9);
    if (std::optional<std::string> out = joiner.Visit(row)) rows.push_back(std::move(*out));
    if (std::optional<int> p = percent.Step())
      if (!progress(*p)) return std::nullopt;
  }
  if (rc != SQLITE_DONE) return std::nullopt;
  return rows;
}

void WriteResultBlocks(FieldConnection& connection, const std::vector<std::string>& rows) {
  WriteField(connection, "y", kStreamFieldWidth);
  const std::size_t full = rows.size() / kRowsPerBlock, rest = rows.size() % kRowsPerBlock;
  WriteField(connection, std::to_string(full), kStreamFieldWidth);
  std::string block;
  block.reserve(kRowsPerBlock * kResultRowWidth);
  auto writeBlock = [&](std::size_t first, std::size_t count) {
    block.clear();
    for (std::size_t i = first; i < first + count; ++i) block += rows[i];
    WriteField(connection, block, kResultBlockWidth);
  };
  for (std::size_t b = 0; b < full; ++b) writeBlock(b * kRowsPerBlock, kRowsPerBlock);
  WriteField(connection, std::to_string(rest), kStreamFieldWidth);
  if (rest != 0) writeBlock(full * kRowsPerBlock, rest);
}

}  // namespace vl::server
