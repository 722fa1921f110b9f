// The host's accounts and groups, and the rights our own process holds.
#pragma once

#include <filesystem>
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

}  // namespace vl
