// Records.db as the server uses it: opened per request (never created: it belongs to
// VLManager), WAL with a busy timeout so VLManager's inserts go on meanwhile; texts cross
// the edge as CP1251 outside and UTF-8 inside.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace vl::server {

struct SqliteDbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using RecordsDb = std::unique_ptr<sqlite3, SqliteDbCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// <databaseFolder>/Records.db
std::string RecordsDbPath(const std::string& databaseFolder);

// Null when the file is missing or cannot be opened. The connection is for one thread.
RecordsDb OpenRecordsDb(const std::string& databaseFolder);

// Null when the statement does not prepare.
Statement Prepare(sqlite3* db, std::string_view sql);

// Binds a CP1251 text as UTF-8.
void BindText(sqlite3_stmt* statement, int index, std::string_view cp1251);

// A column's text in CP1251; empty for NULL.
std::string ColumnText(sqlite3_stmt* statement, int column);

}  // namespace vl::server
