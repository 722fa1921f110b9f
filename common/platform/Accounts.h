// The host's accounts and groups, and the rights our own process holds.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "common/platform/File.h"

namespace vl {

// An account's user id and a group's id, as the system counts them.
using UserId = unsigned;
using GroupId = unsigned;

// The account we run as (real user id).
UserId OwnUserId();
// Whether we run with root's rights (effective user id 0).
bool IsSuperuser();

std::optional<UserId> UserIdOf(const std::string& account);
std::optional<GroupId> GroupIdOf(const std::string& group);
// Whether our process belongs to the group: as its real or effective group or a supplementary one.
bool InGroup(GroupId group);

// Whether we may create and remove names in the folder, or run the file, as the kernel would
// judge it for our real ids.
bool MayWriteIn(const std::filesystem::path& folder);
bool MayExecute(const std::filesystem::path& file);

// Gives the name (a link itself, never what it points at) to user and group, then sets `mode`
// exactly on what it names.
std::error_code SetOwnerAndMode(const std::filesystem::path& path, UserId user, GroupId group, FileMode mode);

// What a name is, for choosing its mode.
struct NameKind {
  bool folder = false;
  bool executable = false;  // a file its owner may run
};
// The same for a name below `folder` (empty: the folder itself), reached with no symbolic
// link anywhere on the way, so a folder that others may write and swap for a link meanwhile
// is never gone through; a link as the last name is left as it is. The name is pinned first
// and changed through that handle; `modeFor` picks the mode from what it is.
std::error_code SetOwnerAndModeBelow(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                     UserId user, GroupId group, const std::function<FileMode(const NameKind&)>& modeFor);

}  // namespace vl
