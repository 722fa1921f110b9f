// Rows of table `calls` in Records.db. Texts come in as the system's CP1251 and are stored as
// UTF-8; every value is a statement parameter.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace vl
