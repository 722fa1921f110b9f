// Reading a small file whole, with a cap on its size, or only its start; appending bytes to a
// file in one write.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vl {

// The file's bytes, or nullopt with `error` set: the open or read failure
// (no_such_file_or_directory for a missing file), or file_too_large past `limit` bytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t limit,
                                         std::error_code& error);

// Appends bytes in one write (O_APPEND: lines of concurrent writers stay whole), creating
// the file with mode (less the umask) when it is missing.
std::error_code AppendToFile(const std::filesystem::path& file, std::string_view bytes, mode_t mode);

// Up to `max` bytes from the file's start (the rest is not read), or nullopt with `error` set
// when it cannot be opened or read.
std::optional<std::string> ReadFileStart(const std::filesystem::path& file, std::size_t max, std::error_code& error);

}  // namespace vl
