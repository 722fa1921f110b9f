// Reading a small file whole, with a cap on its size.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vl {

// The file's bytes, or nullopt with `error` set: the open or read failure
// (no_such_file_or_directory for a missing file), or file_too_large past `limit` bytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t limit,
                                         std::error_code& error);

}  // namespace vl
