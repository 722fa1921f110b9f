// Reading a small file whole, with a cap on its size, or only its start; appending bytes to a
// file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/platform/File.h"

namespace vl {

// The file's bytes, or nullopt with `error` set: the open or read failure
// (no_such_file_or_directory for a missing file), or file_too_large past `limit` bytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t limit,
                                         std::error_code& error);

// Appends bytes at the end (O_APPEND: lines of concurrent writers stay whole), creating the
// file with mode (less the umask) when it is missing.
std::error_code AppendToFile(const std::filesystem::path& file, std::string_view bytes, FileMode mode);

// The same where the reason does not matter.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t limit);

// Enough for any small file of the system's own (state, pid and unit files).
inline constexpr std::size_t kSmallFileLimit = 65536;

// Up to `max` bytes from the file's start (the rest is not read), or nullopt with `error` set
// when it cannot be opened or read.
std::optional<std::string> ReadFileStart(const std::filesystem::path& file, std::size_t max, std::error_code& error);

}  // namespace vl
