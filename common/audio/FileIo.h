// Whole-file reads and writes for the converters' file wrappers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace vl::audio {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& file);

// Writes under a temporary name beginning with '.' in the same folder and renames it over
// `file`, so nobody sees a half-written file; nothing is left behind on failure.
bool WriteFileReplacing(const std::filesystem::path& file, std::span<const uint8_t> bytes);

}  // namespace vl::audio
