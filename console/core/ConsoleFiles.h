// The console's own small files (user, host, conlan) in the folder Vocalon of the user's
// data folder ($XDG_DATA_HOME, else ~/.local/share), created with mode 0700.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/LanguageTable.h"

namespace vl::console {

// The folder, created when missing; empty when neither variable names a home.
std::string ConsoleDataFolder();

// user and host: the text as typed, CP1251 on disk, at most 255 bytes read. Texts are
// UTF-8 here. A missing or unreadable file reads as empty; a failed write is ignored.
std::string ReadTypedText(std::string_view fileName);
void WriteTypedText(std::string_view fileName, std::string_view text);

// nullopt when conlan does not open.
std::optional<std::vector<std::string>> ReadConlan();
bool WriteConlan(const std::array<std::string, kConlanEntries>& entries);

}  // namespace vl::console
