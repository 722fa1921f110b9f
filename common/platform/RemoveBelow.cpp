#include "common/platform/RemoveBelow.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>


namespace vl {
namespace {

std::error_code Errno(int e) { return {e, std::generic_category()}; }

bool Missing(int e) { return e == ENOENT; }

// A folder below, for its entries.
UniqueFd OpenFolderBelow(const std::filesystem::path& folder, const std::filesystem::path& relative, int flags,
                         int& error) {
  return OpenBelow(folder, relative, flags | O_DIRECTORY, error);
}

}  // namespace

UniqueFd OpenBelow(const std::filesystem::path& folder, const std::filesystem::path& relative, int flags, int& error) {
  UniqueFd top(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!top) {
    error = errno;
    return UniqueFd();
  }
  open_how how{};
  how.flags = static_cast<unsigned>(flags | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  const char* name = relative.empty() ? "." : relative.c_str();
  UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, top.Get(), name, &how, sizeof how)));
  if (!fd) error = errno;
  return fd;
}

std::error_code RemoveNameBelow(const std::filesystem::path& folder, const std::filesystem::path& relative) {
  const std::filesystem::path name = relative.filename();
  if (relative.empty() || name.empty() || name == "." || name == "..") return Errno(EINVAL);
  int error = 0;
  UniqueFd parent = OpenFolderBelow(folder, relative.parent_path(), O_PATH, error);
  if (!parent) return Missing(error) ? std::error_code() : Errno(error);
  struct stat st {};
  if (::fstatat(parent.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Missing(errno) ? std::error_code() : Errno(errno);
  // Swapped between the look and the removal, the call fails: nothing outside is touched.
  if (::unlinkat(parent.Get(), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && !Missing(errno))
    return Errno(errno);
  return {};
}

std::error_code RemoveFilesBelow(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                 const std::function<bool(std::string_view)>& keep) {
  int error = 0;
  UniqueFd dir = OpenFolderBelow(folder, relative, O_RDONLY, error);
  if (!dir) return Missing(error) ? std::error_code() : Errno(error);
  const int listing = ::dup(dir.Get());
  if (listing < 0) return Errno(errno);
  DIR* d = ::fdopendir(listing);
  if (!d) {
    const int e = errno;
    ::close(listing);
    return Errno(e);
  }
  std::error_code result;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || (keep && keep(name))) continue;
    struct stat st {};
    if (::fstatat(dir.Get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) continue;
    if (::unlinkat(dir.Get(), e->d_name, 0) != 0 && !Missing(errno) && !result) result = Errno(errno);
  }
  ::closedir(d);
  return result;
}

}  // namespace vl
