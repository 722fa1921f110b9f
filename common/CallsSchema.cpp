#include "common/CallsSchema.h"

#include "common/platform/Clock.h"

#include "common/platform/DurableFile.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/FileModes.h"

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

namespace {

constexpr std::chrono::milliseconds kRetryPause{10};

bool IsWal(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    const unsigned char* mode = sqlite3_column_text(s, 0);
    wal = mode && std::string_view(reinterpret_cast<const char*>(mode)) == "wal";
  }
  sqlite3_finalize(s);
  return wal;
}

}  // namespace

std::string RecordsError(sqlite3* db) {
  std::string error = sqlite3_errmsg(db);
  std::error_code os(sqlite3_system_errno(db), std::generic_category());
  if ((sqlite3_errcode(db) & 0xff) == SQLITE_FULL || IsDiskFull(os)) error = "disk full (" + error + ")";
  return error;
}

SqliteDb OpenRecordsDatabase(const std::string& path, bool create, std::string* error) {
  // SQLite would create the file 0644 less the umask; an empty file is an empty database,
  // and its -wal and -shm files take its mode.
  if (create) WriteExchangeFile(path, std::string_view(), {.mode = kSharedFileMode, .noReplace = true});
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  SqliteDb db(raw);
  if (rc != SQLITE_OK) {
    if (error) *error = raw ? RecordsError(raw) : sqlite3_errstr(rc);
    return nullptr;
  }
  sqlite3_busy_timeout(db.get(), static_cast<int>(kRecordsBusyTimeout.count()));
  // WAL is kept in the file: set it (and the table) only where it is missing, since switching
  // needs the database to itself and may be refused at once while others read.
  std::string setup = "PRAGMA synchronous=NORMAL;";  // in WAL, commits survive a crash of the program
  if (!IsWal(db.get())) setup += "PRAGMA journal_mode=WAL;";
  if (create) setup += kCallsSchemaSql;
  std::string failure;
  for (auto waited = std::chrono::milliseconds(0); waited <= kRecordsBusyTimeout; waited += kRetryPause) {
    int rc = sqlite3_exec(db.get(), setup.c_str(), nullptr, nullptr, nullptr);
    failure = RecordsError(db.get());
    if (rc == SQLITE_OK) return db;
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    SystemClock::Instance().SleepFor(kRetryPause);  // SQLite waits in real time too
  }
  if (error) *error = failure;
  return nullptr;
}

bool CreateRecordsDatabase(const std::string& path, std::string* error) {
  return OpenRecordsDatabase(path, true, error) != nullptr;
}

}  // namespace vl
