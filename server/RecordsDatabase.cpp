#include "server/RecordsDatabase.h"

#include "common/Names.h"
#include "common/platform/Cp1251.h"

namespace vl::server {

std::string RecordsDbPath(const std::string& databaseFolder) {
  std::string path = databaseFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(names::kRecordsDb);
}

RecordsDb OpenRecordsDb(const std::string& databaseFolder) {
  sqlite3* raw = nullptr;
  // A connection serves one request on its thread alone: no lock of its own, which would
  // otherwise be taken by every column read of a query's rows.
  int rc = sqlite3_open_v2(RecordsDbPath(databaseFolder).c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  RecordsDb db(raw);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db.get(), 10000);
  sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
  return db;
}

Statement Prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  return Statement(raw);
}

void BindText(sqlite3_stmt* statement, int index, std::string_view cp1251) {
  std::string utf8 = Cp1251ToUtf8(cp1251);
  sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (!text) return {};
  return Utf8ToCp1251(std::string_view(reinterpret_cast<const char*>(text),
                                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
}

}  // namespace vl::server
