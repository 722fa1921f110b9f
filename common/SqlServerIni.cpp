#include "common/SqlServerIni.h"

#include "common/SmallFile.h"
#include "common/platform/ExchangeFile.h"

namespace vl {
namespace {

constexpr std::string_view kServerKey = "servername";
constexpr std::string_view kAuthKey = "windows authorization";
constexpr std::string_view kUserKey = "user";
constexpr std::string_view kPasswordKey = "password";

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lines(std::string_view server, std::string_view auth, std::string_view user,
                  std::string_view password) {
  std::string out;
  for (auto [key, value] : {std::pair{kServerKey, server}, std::pair{kAuthKey, auth},
                            std::pair{kUserKey, user}, std::pair{kPasswordKey, password}}) {
    out += key;
    out += " = ";
    out += value;
    out += "\r\n";
  }
  return out;
}

}  // namespace

FormatResult<SqlServerSettings> ParseSqlServerIni(std::string_view text) {
  std::optional<std::string> values[4];
  constexpr std::string_view keys[4] = {kServerKey, kAuthKey, kUserKey, kPasswordKey};
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    for (int i = 0; i < 4; ++i)
      if (key == keys[i] && !values[i]) values[i] = std::string(Trim(line.substr(eq + 1)));
  }
  for (int i = 0; i < 4; ++i)
    if (!values[i]) return FormatError{"sql server.ini: no line \"" + std::string(keys[i]) + "\""};
  SqlServerSettings s;
  s.SqlServer = *values[0];
  s.WindowsAuth = *values[1] == "true";
  s.SqlUser = *values[2];
  s.SqlPassword = *values[3];
  return s;
}

std::optional<std::string> EncodeSqlServerIni(const SqlServerSettings& s) {
  for (const std::string* v : {&s.SqlServer, &s.SqlUser, &s.SqlPassword})
    if (v->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return std::nullopt;
  return Lines(s.SqlServer, s.WindowsAuth ? "true" : "false", s.SqlUser, s.SqlPassword);
}

std::string EmptySqlServerIni() { return Lines("", "", "", ""); }

FormatResult<SqlServerSettings> LoadSqlServerIni(const std::string& path) {
  FormatResult<std::string> text = ReadSmallFile(path, kMaxSqlServerIniSize);
  if (!text) return FormatError{text.error()};
  return ParseSqlServerIni(*text);
}

FormatResult<void> SaveSqlServerIni(const std::string& path, const SqlServerSettings& settings) {
  std::optional<std::string> text = EncodeSqlServerIni(settings);
  if (!text) return FormatError{"sql server.ini: a value holds a line break or NUL"};
  if (std::error_code ec = WriteExchangeFile(path, *text, kPrivateFile))
    return FormatError{"cannot write " + path + ": " + ec.message()};
  return {};
}

}  // namespace vl
