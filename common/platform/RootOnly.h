// A program that root is to run must be one only root could have put there: owned by root,
// writable by nobody else, and reached through folders nobody else can write (where another
// user could rename a folder on the way, they could put their own program in its place).
#pragma once

#include <filesystem>
#include <string>

namespace vl {

// Empty when `program` (an absolute path) is such a program, else why not. No link is
// followed: every name on the way must be the real folder or file.
std::string CheckRootOnly(const std::filesystem::path& program);

}  // namespace vl
