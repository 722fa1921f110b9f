// The call database Records.db: table `calls`, one row per stored recording (or part of one),
// the columns in the order the rows are written. Every program that opens the database goes
// through OpenRecordsDatabase, so WAL mode and the busy timeout are the same everywhere.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace vl {

// CREATE statements of the empty database, idempotent.
extern const char* const kCallsSchemaSql;

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

// Long enough for a burst of writers and the console's queries; an insert that still finds the
// database locked reports the failure.
inline constexpr std::chrono::milliseconds kRecordsBusyTimeout{10000};

// The reason the last call on db failed, led by "disk full" when the database's file system ran
// out of room (SQLite often calls that a disk I/O error).
std::string RecordsError(sqlite3* db);

// Opens (create: and creates with the schema) the database at path, in WAL mode with the busy
// timeout. Null and a reason in error when it cannot be opened.
SqliteDb OpenRecordsDatabase(const std::string& path, bool create, std::string* error = nullptr);

// Creates an empty Records.db (or adds what is missing to an existing one). True on success.
bool CreateRecordsDatabase(const std::string& path, std::string* error = nullptr);

}  // namespace vl
