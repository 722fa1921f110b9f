// A call table for the query benchmarks: days x rowsPerDay rows of 00:01:00, eight seconds
// apart through each day, as VLManager lays table `calls` out.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace vl::bench {

struct BenchCall {
  std::string co, ext, number;
};

// date(d) names day d as yyyymmdd; row(i) gives the texts of the i-th row of each day.
inline void WriteCallsTable(const std::filesystem::path& file, int days, int rowsPerDay,
                            const std::function<std::string(int)>& date, const std::function<BenchCall(int)>& row) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; CREATE TABLE calls (CO TEXT, \"DATE\" TEXT, \"TIME\" TEXT, LENGTH TEXT,"
               " EXT TEXT, IEXT INTEGER, NUMBER TEXT, CALLERID TEXT, COMMENT TEXT, NOTAUTODEL INTEGER); BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO calls VALUES (?1, ?2, ?3, '00:01:00', ?4, 0, ?5, '7771234', ' ', 0)", -1,
                     &insert, nullptr);
  for (int d = 0; d < days; ++d) {
    const std::string day = date(d);
    for (int i = 0; i < rowsPerDay; ++i) {
      char time[32];
      const int s = i * 8;
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
      const BenchCall call = row(i);
      sqlite3_bind_text(insert, 1, call.co.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, day.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, time, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, call.ext.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, call.number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace vl::bench
