#include "common/platform/RootPath.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vl {
namespace {

std::string ReadExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  std::string path(buf, static_cast<size_t>(n));
  // A replaced or removed executable reads as "<path> (deleted)"; its folder is still the one.
  constexpr std::string_view kDeleted = " (deleted)";
  struct stat st;
  if (path.ends_with(kDeleted) && stat(path.c_str(), &st) != 0) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace

const std::string& ExecutablePath() {
  static const std::string path = ReadExecutablePath();
  return path;
}

std::string ExecutableFolder() {
  const std::string& exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string RootPathFrom(std::string_view exePath, std::string_view name) {
  std::string relative(name);
  std::replace(relative.begin(), relative.end(), '\\', '/');

  size_t slash = exePath.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view{} : exePath.substr(0, slash);
  if (slash == 0) folder = "/";  // an executable directly in '/': its folder is the root folder

  // The parent of the folder, keeping its '/'. "/" and "/X" both have the parent "/".
  size_t cut = folder.rfind('/');
  if (cut != std::string_view::npos) return std::string(folder.substr(0, cut + 1)) + relative;
  // A folder without '/' (a relative path) stands whole; it still needs its separator.
  if (folder.empty()) return relative;
  return std::string(folder) + "/" + relative;
}

std::string RootPath(std::string_view name) { return RootPathFrom(ExecutablePath(), name); }

}  // namespace vl
