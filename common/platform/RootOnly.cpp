#include "common/platform/RootOnly.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace vl {
namespace {

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string CheckRootOnly(const fs::path& program) {
  if (!program.is_absolute()) return program.string() + " is not an absolute path";
  const fs::path rel = program.relative_path();
  if (rel.empty() || !program.has_filename()) return program.string() + " names no program";
  for (const auto& part : rel)
    if (part == "." || part == "..") return program.string() + " is not a plain path";
  fs::path at = program.root_path();
  auto it = rel.begin();
  for (;;) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return at.string() + ": " + std::strerror(errno);
    const bool last = it == rel.end();
    if (S_ISLNK(st.st_mode)) return at.string() + " is a symbolic link";
    if (st.st_uid != 0) return at.string() + " belongs to user id " + std::to_string(st.st_uid) + ", not to root";
    if (last) {
      if (!S_ISREG(st.st_mode)) return at.string() + " is not a program file";
      if (st.st_mode & (S_IWGRP | S_IWOTH))
        return at.string() + " may be changed by others than root (mode " + Octal(st.st_mode) + ")";
      return {};
    }
    if (!S_ISDIR(st.st_mode)) return at.string() + " is not a folder";
    // A sticky folder (/tmp) lets nobody rename or remove what root owns in it.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
      return at.string() + " may be changed by others than root (mode " + Octal(st.st_mode) + ")";
    at /= *it++;
  }
}

}  // namespace vl
