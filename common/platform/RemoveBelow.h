// Removing names below a folder that others may write, for a program running as root: every
// name is reached with no symbolic link on the way and removed through its pinned parent, so a
// folder swapped for a link meanwhile never makes us remove anything outside.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "common/platform/UniqueFd.h"

namespace vl {

// Opens `relative` below `folder` (empty: the folder itself) with `flags`, reached with no
// symbolic link anywhere on the way, the last name included. Invalid on failure, with `error`.
UniqueFd OpenBelow(const std::filesystem::path& folder, const std::filesystem::path& relative, int flags, int& error);

// Removes `relative` below `folder`: a file or a link as the name itself, a folder only when
// empty. A name that is not there is no error.
std::error_code RemoveNameBelow(const std::filesystem::path& folder, const std::filesystem::path& relative);

// Removes every entry directly in `relative` below `folder` that is not a folder (links as
// names), but those `keep` names. Subfolders stay.
std::error_code RemoveFilesBelow(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                 const std::function<bool(std::string_view)>& keep = {});

}  // namespace vl
