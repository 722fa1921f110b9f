// An ODBC connection to the SQL Server database Sorvanta (or any ODBC target built the same
// way, which is how tests point it at a SQLite file). The connection string and the
// statements each new connection needs are made in one place.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

namespace vl {

struct OdbcTarget {
  std::string connectionString;
  // Run on every new connection before the work (SQL Server: the date format).
  std::vector<std::string> setupStatements;
};

struct SqlServerLogin {
  std::string server;  // empty: no copy
  bool windowsAuth = false;
  std::string user;
  std::string password;
};

// The target for a real SQL Server through the FreeTDS driver, database Sorvanta.
OdbcTarget SqlServerTarget(const SqlServerLogin& login);

// The first diagnostic record of a handle, for error texts.
std::string OdbcDiagnostic(SQLSMALLINT type, SQLHANDLE handle);

// One open connection with one statement handle; everything is freed on destruction.
class OdbcConnection {
 public:
  OdbcConnection() = default;
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;
  ~OdbcConnection();

  // Connects and runs the setup statements. False and a reason on failure.
  bool Open(const OdbcTarget& target, std::string* error);

  SQLHDBC Dbc() const { return dbc_; }
  SQLHSTMT Stmt() const { return stmt_; }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool connected_ = false;
};

}  // namespace vl
