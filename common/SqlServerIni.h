// "sql server.ini" of the VLManager folder: the SQL Server connection as four lines
// "key = value" ended by CR LF: servername, windows authorization ("true"/"false"),
// user, password. Written mode 0600, since it holds the password itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/FormatResult.h"

namespace vl {

inline constexpr std::size_t kMaxSqlServerIniSize = 64 * 1024;

struct SqlServerSettings {
  std::string SqlServer;
  bool WindowsAuth = false;
  std::string SqlUser;
  std::string SqlPassword;

  friend bool operator==(const SqlServerSettings&, const SqlServerSettings&) = default;
};

// Line by line: the key is the trimmed text before the first '=', the value the trimmed
// text after it ('=' inside a value stays); keys match exactly, the first of each wins,
// other lines are ignored. Refused unless all four keys are present.
FormatResult<SqlServerSettings> ParseSqlServerIni(std::string_view text);

// The four lines; nullopt when a value holds CR, LF or NUL, which no line could carry.
std::optional<std::string> EncodeSqlServerIni(const SqlServerSettings& settings);

// The file VLManager creates when there is none: four keys with empty values.
std::string EmptySqlServerIni();

FormatResult<SqlServerSettings> LoadSqlServerIni(const std::string& path);

// Writes by temporary name and rename, mode 0600.
FormatResult<void> SaveSqlServerIni(const std::string& path, const SqlServerSettings& settings);

}  // namespace vl
