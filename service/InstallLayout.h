// The start-up clean-up deletes every other file of the service's own folder and of VLHttpServer,
// so the service only starts from a real install root: its folder is named VLService and the
// parent holds VLManager. Anything else (a build tree, /usr/bin) would lose its files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vl {

// nullopt when serviceFolder may be cleaned; otherwise why not, for the operator.
std::optional<std::string> CheckInstallLayout(const std::filesystem::path& serviceFolder);

}  // namespace vl
