#include "common/CallsSchema.h"

namespace vl {

const char* const kCallsSchemaSql =
    "CREATE TABLE IF NOT EXISTS calls ("
    " CO TEXT,"            // line name
    " \"DATE\" TEXT,"      // yyyymmdd, also the day folder
    " \"TIME\" TEXT,"      // hh:mm:ss
    " LENGTH TEXT,"        // hh:mm:ss
    " EXT TEXT,"           // extension(s)
    " IEXT INTEGER,"       // 0 recording / first part, 1 later piece, 2 later part in one file
    " NUMBER TEXT,"        // other party's number or "incoming"
    " CALLERID TEXT,"
    " COMMENT TEXT,"
    " NOTAUTODEL INTEGER"  // 1 = kept from automatic deletion
    ");";

SqliteDb OpenRecordsDatabase(const std::string& path, bool create, std::string* error) {
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  SqliteDb db(raw);
  if (rc != SQLITE_OK) {
    if (error) *error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return nullptr;
  }
  sqlite3_busy_timeout(db.get(), static_cast<int>(kRecordsBusyTimeout.count()));
  char* msg = nullptr;
  // WAL with NORMAL sync: a commit survives any crash of the program without an fsync of its own.
  std::string setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
  if (create) setup += kCallsSchemaSql;
  if (sqlite3_exec(db.get(), setup.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    if (error) *error = msg ? msg : "cannot set up the database";
    sqlite3_free(msg);
    return nullptr;
  }
  return db;
}

bool CreateRecordsDatabase(const std::string& path, std::string* error) {
  return OpenRecordsDatabase(path, true, error) != nullptr;
}

}  // namespace vl
