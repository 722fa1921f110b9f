#include "server/LineNamesCopy.h"

#include "common/platform/Cp1251.h"

namespace vl::server {
namespace {

// Prepares, binds the one text parameter and executes on the statement handle.
SQLRETURN RunWithName(SQLHSTMT stmt, const char* text, std::string& name, SQLLEN& length) {
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  std::string sql = text;
  SQLRETURN rc = SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) return rc;
  length = static_cast<SQLLEN>(name.size());
  rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, name.size() + 1, 0,
                        name.data(), 0, &length);
  if (!SQL_SUCCEEDED(rc)) return rc;
  return SQLExecute(stmt);
}

}  // namespace

bool CopyLineNamesToChannels(const OdbcTarget& target, const std::vector<std::string>& names) {
  OdbcConnection c;
  if (!c.Open(target, nullptr)) return false;
  SQLHSTMT stmt = c.Stmt();
  for (const std::string& cp1251 : names) {
    std::string name = Cp1251ToUtf8(cp1251);
    SQLLEN length = 0;
    if (!SQL_SUCCEEDED(RunWithName(stmt, "SELECT Name FROM dbo.Channels WHERE Name = ?", name, length)))
      return false;
    SQLRETURN fetched = SQLFetch(stmt);
    if (fetched == SQL_NO_DATA) {
      RunWithName(stmt, "INSERT INTO dbo.Channels (Name) VALUES (?)", name, length);
    } else if (!SQL_SUCCEEDED(fetched)) {
      return false;
    }
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  return true;
}

}  // namespace vl::server
