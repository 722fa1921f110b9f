#include "manager/CallDatabase.h"

#include "common/CallsSchema.h"
#include "common/platform/Clock.h"
#include "common/platform/Cp1251.h"

namespace vl {
namespace {

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

void BindText(sqlite3_stmt* stmt, int index, std::string_view cp1251) {
  std::string utf8 = Cp1251ToUtf8(cp1251);
  sqlite3_bind_text(stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

bool Fail(sqlite3* db, std::string* error) {
  if (error) *error = RecordsError(db);
  return false;
}

}  // namespace

std::string ClockText(std::string_view text) {
  std::string out(text);
  if (out.size() > 2) out[2] = ':';
  if (out.size() > 5) out[5] = ':';
  return out;
}

std::string RecordsDbPath(const std::string& databaseFolder) {
  std::string path = databaseFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "Records.db";
}

namespace {

bool InsertOnce(sqlite3* db, const CallRow& row, std::string* error) {
  Statement s;
  const char* sql =
      "INSERT INTO calls (CO, \"DATE\", \"TIME\", LENGTH, EXT, IEXT, NUMBER, CALLERID, COMMENT, NOTAUTODEL)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ' ', 0)";
  if (sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr) != SQLITE_OK) return Fail(db, error);
  BindText(s.stmt, 1, row.co);
  BindText(s.stmt, 2, row.date);
  BindText(s.stmt, 3, ClockText(row.time));
  BindText(s.stmt, 4, ClockText(row.length));
  BindText(s.stmt, 5, row.ext);
  sqlite3_bind_int(s.stmt, 6, row.iext);
  BindText(s.stmt, 7, row.number);
  BindText(s.stmt, 8, row.callerId);
  if (sqlite3_step(s.stmt) != SQLITE_DONE) return Fail(db, error);
  return true;
}

}  // namespace

bool InsertCallRow(sqlite3* db, const CallRow& row, std::string* error) {
  // The busy handler is not called where waiting could deadlock; such a refusal is retried
  // within the same time limit, so a busy database delays a row but does not lose it.
  const auto pause = std::chrono::milliseconds(10);
  for (auto waited = std::chrono::milliseconds(0);; waited += pause) {
    std::string failure;
    if (InsertOnce(db, row, &failure)) return true;
    int rc = sqlite3_errcode(db);
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= kRecordsBusyTimeout) {
      if (error) *error = failure;
      return false;
    }
    SystemClock::Instance().SleepFor(pause);  // SQLite waits in real time too
  }
}

bool FindCallRow(sqlite3* db, const CallRow& row, bool* found, std::string* error) {
  Statement s;
  const char* sql =
      "SELECT 1 FROM calls WHERE CO = ?1 AND \"DATE\" = ?2 AND \"TIME\" = ?3 AND EXT = ?4 AND IEXT = ?5"
      " LIMIT 1";
  if (sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr) != SQLITE_OK) return Fail(db, error);
  BindText(s.stmt, 1, row.co);
  BindText(s.stmt, 2, row.date);
  BindText(s.stmt, 3, ClockText(row.time));
  BindText(s.stmt, 4, row.ext);
  sqlite3_bind_int(s.stmt, 5, row.iext);
  int rc = sqlite3_step(s.stmt);
  if (rc == SQLITE_ROW) {
    *found = true;
    return true;
  }
  if (rc == SQLITE_DONE) {
    *found = false;
    return true;
  }
  return Fail(db, error);
}

bool ReadDayRows(sqlite3* db, const std::string& day, std::vector<StoredRow>* rows, std::string* error) {
  Statement s;
  const char* sql =
      "SELECT rowid, CO, \"DATE\", \"TIME\", EXT, IEXT FROM calls WHERE \"DATE\" = ?1 ORDER BY \"TIME\", rowid";
  if (sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr) != SQLITE_OK) return Fail(db, error);
  sqlite3_bind_text(s.stmt, 1, day.data(), static_cast<int>(day.size()), SQLITE_TRANSIENT);
  auto text = [&](int i) {
    const unsigned char* t = sqlite3_column_text(s.stmt, i);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  int rc;
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
    rows->push_back({sqlite3_column_int64(s.stmt, 0), text(1), text(2), text(3), text(4), sqlite3_column_int(s.stmt, 5)});
  return rc == SQLITE_DONE || Fail(db, error);
}

bool DeleteRows(sqlite3* db, const std::vector<std::int64_t>& ids, std::string* error) {
  if (ids.empty()) return true;
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(db, error);
  Statement s;
  bool ok = sqlite3_prepare_v2(db, "DELETE FROM calls WHERE rowid = ?1", -1, &s.stmt, nullptr) == SQLITE_OK;
  for (std::size_t i = 0; ok && i < ids.size(); ++i) {
    sqlite3_reset(s.stmt);
    sqlite3_bind_int64(s.stmt, 1, ids[i]);
    ok = sqlite3_step(s.stmt) == SQLITE_DONE;
  }
  if (!ok) {
    Fail(db, error);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK || Fail(db, error);
}

}  // namespace vl
