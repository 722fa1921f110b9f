#include "manager/SqlServerCopy.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>

#include "common/platform/Cp1251.h"

namespace vl {
namespace {

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

std::string RecordsStartText(const CallRow& row) {
  const std::string& d = row.date;
  if (d.size() < 8) return ClockText(row.time);
  return d.substr(6, 2) + "." + d.substr(4, 2) + "." + d.substr(0, 4) + " " + ClockText(row.time);
}

std::string RecordsPathText(const CallRow& row) {
  std::string digits;
  for (char c : ClockText(row.time))
    if (c != ':') digits += c;
  return row.date + "\\" + row.co + digits + ".wav";
}

long LengthSeconds(const std::string& length) {
  std::string text = ClockText(length);
  if (text.size() != 8) return 0;
  long parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    const char* first = text.data() + i * 3;
    auto [end, ec] = std::from_chars(first, first + 2, parts[i]);
    if (ec != std::errc{} || end != first + 2) return 0;
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

bool CopyRowToSqlServer(const OdbcTarget& target, const CallRow& row, std::string* error) {
  OdbcConnection c;
  if (!c.Open(target, error)) return false;
  SQLHSTMT stmt = c.Stmt();

  std::string texts[7] = {RecordsStartText(row), Cp1251ToUtf8(RecordsPathText(row)),   Cp1251ToUtf8(row.ext),
                          Cp1251ToUtf8(row.co),  Cp1251ToUtf8(row.number), Cp1251ToUtf8(row.callerId),
                          Cp1251ToUtf8(row.co)};
  SQLINTEGER seconds = static_cast<SQLINTEGER>(LengthSeconds(row.length));
  std::string sql =
      "INSERT INTO dbo.Records SELECT IDC, ?, ?, 0, 1, ?, 0, 0, 0, 0, ' ', ?, ?, 0, 0, ?, ?, 1, 0, 0"
      " FROM dbo.Channels WHERE Name = ?";
  if (!SQL_SUCCEEDED(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)))
    return Fail(error, OdbcDiagnostic(SQL_HANDLE_STMT, stmt));
  SQLLEN lengths[7];
  auto bindText = [&](SQLUSMALLINT index, int text) {
    lengths[text] = static_cast<SQLLEN>(texts[text].size());
    return SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            texts[text].size() + 1, 0, texts[text].data(), 0, &lengths[text]);
  };
  SQLRETURN rc = bindText(1, 0);
  if (SQL_SUCCEEDED(rc))
    rc = SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &seconds, 0, nullptr);
  const int order[] = {1, 2, 3, 4, 5, 6};  // path, EXT, CO, NUMBER, CALLERID, Name
  for (int i = 0; i < 6 && SQL_SUCCEEDED(rc); ++i) rc = bindText(static_cast<SQLUSMALLINT>(3 + i), order[i]);
  if (!SQL_SUCCEEDED(rc)) return Fail(error, OdbcDiagnostic(SQL_HANDLE_STMT, stmt));
  rc = SQLExecute(stmt);
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return Fail(error, OdbcDiagnostic(SQL_HANDLE_STMT, stmt));
  return true;
}

}  // namespace vl
