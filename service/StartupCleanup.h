// At start the service clears the files its peers left in its own folder and in VLHttpServer
// (exchange files nobody took), sparing the programs that live there.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vl {

// Deletes every non-folder entry whose name is longer than 4 characters and is none of `spared`
// (exact, case-sensitive). Entries that cannot be deleted are skipped. Returns how many went.
int CleanProgramFolder(const std::filesystem::path& folder, const std::vector<std::string_view>& spared);

}  // namespace vl
