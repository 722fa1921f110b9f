#include "service/StartupCleanup.h"

#include <algorithm>
#include <system_error>

namespace vl {

int CleanProgramFolder(const std::filesystem::path& folder, const std::vector<std::string_view>& spared) {
  std::error_code ec;
  std::vector<std::filesystem::path> doomed;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() <= 4) continue;
    if (std::find(spared.begin(), spared.end(), name) != spared.end()) continue;
    std::error_code typeError;
    // Sub-folders are never removed.
    if (it->symlink_status(typeError).type() == std::filesystem::file_type::directory) continue;
    doomed.push_back(it->path());
  }
  int removed = 0;
  for (const auto& path : doomed) {
    std::error_code removeError;
    if (std::filesystem::remove(path, removeError)) ++removed;
  }
  return removed;
}

}  // namespace vl
