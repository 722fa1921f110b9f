// Rows of table `calls` in Records.db. Texts come in as the system's CP1251 and are stored as
// UTF-8; every value is a statement parameter.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct CallRow {
  std::string co;      // line name
  std::string date;    // yyyymmdd
  std::string time;    // "hh:mm:ss" (or "hh mm ss", made "hh:mm:ss")
  std::string length;  // likewise
  std::string ext;
  std::int32_t iext = 0;
  std::string number;
  std::string callerId;
  bool operator==(const CallRow&) const = default;
};

// "hh mm ss" or "hh:mm:ss" with ':' at the 3rd and 6th character.
std::string ClockText(std::string_view text);

// The database file in the folder of the setting DatabaseFolder.
std::string RecordsDbPath(const std::string& databaseFolder);

// Inserts one row (COMMENT one blank, NOTAUTODEL 0). False and a reason on failure.
bool InsertCallRow(sqlite3* db, const CallRow& row, std::string* error);

// Whether a row with this row's CO, DATE, TIME, EXT and IEXT is already there (the
// recovery of an interrupted intake asks before it inserts). False with error on failure.
bool FindCallRow(sqlite3* db, const CallRow& row, bool* found, std::string* error);

// A row as retention sees it: enough to tell which stored file it belongs to.
struct StoredRow {
  std::int64_t id = 0;  // rowid
  std::string co;       // UTF-8, as stored
  std::string date;
  std::string time;
  std::string ext;      // UTF-8
  std::int32_t iext = 0;
};

// The rows of one day (DATE = day), in the order of TIME, then of their writing.
bool ReadDayRows(sqlite3* db, const std::string& day, std::vector<StoredRow>* rows, std::string* error);

// Deletes the rows of these ids, all or none. False and a reason on failure.
bool DeleteRows(sqlite3* db, const std::vector<std::int64_t>& ids, std::string* error);

}  // namespace vl
