#include "service/InstallLayout.h"

#include <system_error>

#include "common/Names.h"

namespace vl {

std::optional<std::string> CheckInstallLayout(const std::filesystem::path& serviceFolder) {
  std::filesystem::path folder = serviceFolder.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  if (folder.filename() != names::kServiceFolder)
    return "VLService must be installed in a folder named " + std::string(names::kServiceFolder) +
           " (it is in " + folder.string() + "); refusing to clean up a foreign folder";
  std::error_code ec;
  std::filesystem::path manager = folder.parent_path() / names::kManagerFolder;
  if (!std::filesystem::is_directory(manager, ec))
    return "no " + std::string(names::kManagerFolder) + " folder beside " + folder.string() +
           "; this is not an install root";
  return std::nullopt;
}

}  // namespace vl
