// The copy of each `calls` row into table Records of the SQL Server database Sorvanta, over
// ODBC: one Records row per Channels row whose Name is the row's line name.
#pragma once

#include <string>
#include <vector>

#include "common/SqlServerConnection.h"
#include "manager/CallDatabase.h"

namespace vl {

// Values 2 and 6 of a Records row: "dd.mm.yyyy hh:mm:ss" and "yyyymmdd\<line name><hhmmss>.wav".
std::string RecordsStartText(const CallRow& row);
std::string RecordsPathText(const CallRow& row);
// hours * 3600 + minutes * 60 + seconds of "hh:mm:ss"; 0 when it does not parse.
long LengthSeconds(const std::string& length);

// Inserts the Records rows of one calls row. False and a reason on failure (no connection,
// missing table, ...). A row whose line name has no Channels row inserts nothing and succeeds.
bool CopyRowToSqlServer(const OdbcTarget& target, const CallRow& row, std::string* error);

}  // namespace vl
