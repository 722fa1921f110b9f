// Small files of the service control: read whole, written by temporary file and rename so a
// reader never sees half a file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vl::service_files {

// Nothing when the file is missing, unreadable or larger than `limit` bytes.
std::optional<std::string> Read(const std::filesystem::path& file, size_t limit = 65536);
bool WriteAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode);

}  // namespace vl::service_files
