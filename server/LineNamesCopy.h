// The copy of line names into table Channels of the SQL Server database, so that the
// recordings of a renamed line find their channel there.
#pragma once

#include <string>
#include <vector>

#include "common/SqlServerConnection.h"

namespace vl::server {

// For each name in order: looks its rows up by Name and inserts a row when there is none
// (the database supplies IDC), so a repeated name is inserted once. A failed lookup ends
// the copy; a failed insert is passed over. Names are CP1251. False when the copy ended
// early (no connection, missing table, ...).
bool CopyLineNamesToChannels(const OdbcTarget& target, const std::vector<std::string>& names);

}  // namespace vl::server
