// The language table: Language.db (SQLite) in the manager folder, table TableLan with the
// column "Index" (the text's number, 1 to 168) and one text column per language, named by
// the language, in the order of the languages. Texts are UTF-8 in the database and CP1251
// once loaded, as the console protocol carries them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vl::server {

inline constexpr std::size_t kLanguageTextCount = 168;

struct LanguageTable {
  std::vector<std::string> LanguageNames;    // CP1251, column order
  std::vector<std::string> AllLanguageTexts; // CP1251, row by row ascending "Index",
                                             // languages in column order; NULL = ""
};

// Everything the table holds, read once. A missing file, table or a failing read ends the
// loading at that point and keeps what was read; a missing file is never created.
LanguageTable LoadLanguageTable(const std::string& path);

// The texts the system ships, UTF-8: Russian (column "Русский") and English.
struct ShippedText {
  std::string_view russian;
  std::string_view english;
};
const std::array<ShippedText, kLanguageTextCount>& ShippedLanguageTexts();

// Writes the shipped table into a new database file at path (an existing file is
// replaced). Empty on success, else why not.
std::string CreateLanguageDb(const std::string& path);

}  // namespace vl::server
