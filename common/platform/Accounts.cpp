#include "common/platform/Accounts.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vl {

UserId OwnUserId() { return getuid(); }

bool IsSuperuser() { return geteuid() == 0; }

std::optional<UserId> UserIdOf(const std::string& account) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  while (getpwnam_r(account.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (!found) return std::nullopt;
  return found->pw_uid;
}

std::optional<GroupId> GroupIdOf(const std::string& group) {
  struct group entry {};
  struct group* found = nullptr;
  std::vector<char> buffer(16384);
  while (getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (!found) return std::nullopt;
  return found->gr_gid;
}

bool InGroup(GroupId group) {
  if (getegid() == group || getgid() == group) return true;
  int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  n = getgroups(n, groups.data());
  return n > 0 && std::find(groups.begin(), groups.begin() + n, group) != groups.begin() + n;
}

bool MayWriteIn(const std::filesystem::path& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

bool MayExecute(const std::filesystem::path& file) { return access(file.c_str(), X_OK) == 0; }

std::error_code SetOwnerAndMode(const std::filesystem::path& path, UserId user, GroupId group, FileMode mode) {
  if (lchown(path.c_str(), user, group) != 0 || chmod(path.c_str(), mode) != 0)
    return {errno, std::generic_category()};
  return {};
}

}  // namespace vl
