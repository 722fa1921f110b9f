#include "common/SqlServerConnection.h"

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
  // Start texts are written day first.
  target.setupStatements = {"SET DATEFORMAT dmy"};
  return target;
}

std::string OdbcDiagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLCHAR text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
    return std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(text);
  return "ODBC error";
}

OdbcConnection::~OdbcConnection() {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  if (connected_) SQLDisconnect(dbc_);
  if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

bool OdbcConnection::Open(const OdbcTarget& target, std::string* error) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
    return Fail(error, "cannot allocate an ODBC environment");
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_)))
    return Fail(error, OdbcDiagnostic(SQL_HANDLE_ENV, env_));
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
  std::string cs = target.connectionString;
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                      static_cast<SQLSMALLINT>(cs.size()), out, sizeof out, &outLength,
                                      SQL_DRIVER_NOPROMPT)))
    return Fail(error, OdbcDiagnostic(SQL_HANDLE_DBC, dbc_));
  connected_ = true;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_)))
    return Fail(error, OdbcDiagnostic(SQL_HANDLE_DBC, dbc_));
  for (const std::string& setup : target.setupStatements) {
    std::string sql = setup;
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)))
      return Fail(error, OdbcDiagnostic(SQL_HANDLE_STMT, stmt_));
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }
  return true;
}

}  // namespace vl
