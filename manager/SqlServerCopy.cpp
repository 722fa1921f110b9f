#include "manager/SqlServerCopy.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>

#include "common/platform/Cp1251.h"

namespace vl {
namespace {

// Braces keep ';' and '=' of a value from being read as part of the connection string.
std::string OdbcValue(const std::string& value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLCHAR text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
    return std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(text);
  return "ODBC error";
}

struct Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  bool connected = false;
  ~Handles() {
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (connected) SQLDisconnect(dbc);
    if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

OdbcTarget SqlServerTarget(const SqlServerLogin& login) {
  OdbcTarget target;
  target.connectionString = "Driver=FreeTDS;Server=" + OdbcValue(Cp1251ToUtf8(login.server)) +
                            ";Database=Sorvanta;ClientCharset=UTF-8;";
  if (login.windowsAuth) {
    target.connectionString += "Trusted_Connection=Yes;";
  } else {
    target.connectionString += "UID=" + OdbcValue(Cp1251ToUtf8(login.user)) +
                               ";PWD=" + OdbcValue(Cp1251ToUtf8(login.password)) + ";";
  }
  // The start text is written day first.
  target.setupStatements = {"SET DATEFORMAT dmy"};
  return target;
}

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
  Handles h;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env)))
    return Fail(error, "cannot allocate an ODBC environment");
  SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc)))
    return Fail(error, Diagnostic(SQL_HANDLE_ENV, h.env));
  SQLSetConnectAttr(h.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
  std::string cs = target.connectionString;
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  if (!SQL_SUCCEEDED(SQLDriverConnect(h.dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                      static_cast<SQLSMALLINT>(cs.size()), out, sizeof out, &outLength,
                                      SQL_DRIVER_NOPROMPT)))
    return Fail(error, Diagnostic(SQL_HANDLE_DBC, h.dbc));
  h.connected = true;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt)))
    return Fail(error, Diagnostic(SQL_HANDLE_DBC, h.dbc));
  for (const std::string& setup : target.setupStatements) {
    std::string sql = setup;
    if (!SQL_SUCCEEDED(SQLExecDirect(h.stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)))
      return Fail(error, Diagnostic(SQL_HANDLE_STMT, h.stmt));
    SQLFreeStmt(h.stmt, SQL_CLOSE);
  }

  std::string texts[7] = {RecordsStartText(row), Cp1251ToUtf8(RecordsPathText(row)),   Cp1251ToUtf8(row.ext),
                          Cp1251ToUtf8(row.co),  Cp1251ToUtf8(row.number), Cp1251ToUtf8(row.callerId),
                          Cp1251ToUtf8(row.co)};
  SQLINTEGER seconds = static_cast<SQLINTEGER>(LengthSeconds(row.length));
  std::string sql =
      "INSERT INTO dbo.Records SELECT IDC, ?, ?, 0, 1, ?, 0, 0, 0, 0, ' ', ?, ?, 0, 0, ?, ?, 1, 0, 0"
      " FROM dbo.Channels WHERE Name = ?";
  if (!SQL_SUCCEEDED(SQLPrepare(h.stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)))
    return Fail(error, Diagnostic(SQL_HANDLE_STMT, h.stmt));
  SQLLEN lengths[7];
  auto bindText = [&](SQLUSMALLINT index, int text) {
    lengths[text] = static_cast<SQLLEN>(texts[text].size());
    return SQLBindParameter(h.stmt, index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            texts[text].size() + 1, 0, texts[text].data(), 0, &lengths[text]);
  };
  SQLRETURN rc = bindText(1, 0);
  if (SQL_SUCCEEDED(rc))
    rc = SQLBindParameter(h.stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &seconds, 0, nullptr);
  const int order[] = {1, 2, 3, 4, 5, 6};  // path, EXT, CO, NUMBER, CALLERID, Name
  for (int i = 0; i < 6 && SQL_SUCCEEDED(rc); ++i) rc = bindText(static_cast<SQLUSMALLINT>(3 + i), order[i]);
  if (!SQL_SUCCEEDED(rc)) return Fail(error, Diagnostic(SQL_HANDLE_STMT, h.stmt));
  rc = SQLExecute(h.stmt);
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return Fail(error, Diagnostic(SQL_HANDLE_STMT, h.stmt));
  return true;
}

}  // namespace vl
