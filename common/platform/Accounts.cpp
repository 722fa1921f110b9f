#include "common/platform/Accounts.h"
#include "common/platform/RemoveBelow.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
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

std::error_code SetOwnerAndModeBelow(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                     UserId user, GroupId group, const std::function<FileMode(const NameKind&)>& modeFor) {
  int error = 0;
  UniqueFd pinned = OpenBelow(folder, relative, O_PATH, error);
  if (!pinned) return {error, std::generic_category()};
  const int fd = pinned.Get();
  struct stat st {};
  if (fstat(fd, &st) != 0) error = errno;
  else if (!S_ISLNK(st.st_mode)) {
    const FileMode mode = modeFor({.folder = S_ISDIR(st.st_mode), .executable = (st.st_mode & S_IXUSR) != 0});
    // The handle's own entry in /proc names the pinned file, whatever its name is by now.
    if (fchownat(fd, "", user, group, AT_EMPTY_PATH) != 0 ||
        chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode) != 0)
      error = errno;
  }
  return error ? std::error_code(error, std::generic_category()) : std::error_code();
}

}  // namespace vl
