// A Records.db in a temporary folder with table `calls` as VLManager creates it, and rows
// put in by hand (texts CP1251, stored as UTF-8 like VLManager's).
#pragma once

#include <sqlite3.h>

#include <string>

#include "common/platform/Cp1251.h"
#include "tests/support/TempDir.h"
#include "server/RecordQuery.h"
#include "server/RecordsDatabase.h"

namespace vl::server::test {

inline constexpr const char* kCallsTableSql =
    "CREATE TABLE IF NOT EXISTS calls (CO TEXT, \"DATE\" TEXT, \"TIME\" TEXT, LENGTH TEXT, EXT TEXT,"
    " IEXT INTEGER, NUMBER TEXT, CALLERID TEXT, COMMENT TEXT, NOTAUTODEL INTEGER);";

inline void CreateCallsTable(const std::string& folder) {
  sqlite3* db = nullptr;
  sqlite3_open((folder + "/Records.db").c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, kCallsTableSql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

inline void InsertCall(sqlite3* db, const CallRow& r) {
  Statement s = Prepare(db,
                        "INSERT INTO calls (CO, \"DATE\", \"TIME\", LENGTH, EXT, IEXT, NUMBER, CALLERID, COMMENT,"
                        " NOTAUTODEL) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  BindText(s.get(), 1, r.Co);
  BindText(s.get(), 2, r.Date);
  BindText(s.get(), 3, r.Time);
  BindText(s.get(), 4, r.Length);
  BindText(s.get(), 5, r.Ext);
  sqlite3_bind_int64(s.get(), 6, r.Iext);
  BindText(s.get(), 7, r.Number);
  BindText(s.get(), 8, r.CallerId);
  BindText(s.get(), 9, r.Comment);
  sqlite3_bind_int64(s.get(), 10, r.NotAutoDel);
  sqlite3_step(s.get());
}

inline CallRow Call(std::string co, std::string date, std::string time, std::string ext, int iext = 0,
                    std::string length = "00:01:00", std::string number = "incoming", std::string callerId = "") {
  CallRow r;
  r.Co = std::move(co);
  r.Date = std::move(date);
  r.Time = std::move(time);
  r.Length = std::move(length);
  r.Ext = std::move(ext);
  r.Iext = iext;
  r.Number = std::move(number);
  r.CallerId = std::move(callerId);
  r.Comment = " ";
  return r;
}

// One query-related value of a row, read back.
inline std::string RowValue(sqlite3* db, const std::string& column, const std::string& co, const std::string& date,
                            const std::string& time) {
  Statement s = Prepare(db, "SELECT " + column + " FROM calls WHERE CO = ?1 AND \"DATE\" = ?2 AND \"TIME\" = ?3");
  BindText(s.get(), 1, co);
  BindText(s.get(), 2, date);
  BindText(s.get(), 3, time);
  if (sqlite3_step(s.get()) != SQLITE_ROW) return "<none>";
  return ColumnText(s.get(), 0);
}

}  // namespace vl::server::test
