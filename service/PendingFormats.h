// Stand-ins for shared formats whose common/ versions are not in this tree yet; each is
// replaced by its common/ counterpart when that arrives.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl::pending {

bool IsValidSerial(std::string_view serial);

std::array<std::uint8_t, 44> BuildPcmHeader(std::uint32_t dataSize);

// mark + "dd.mm.yyyy hh mm ss" + ' ' + serial + " - " + line + ".wav"
std::string RecordingFileName(char mark, std::string_view startKey, std::string_view serial, int line);

// Device files: whole records read, and a few bytes written in place ("r+", never created).
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& file);
bool WriteInPlace(const std::filesystem::path& file, std::uint64_t position, std::span<const std::uint8_t> bytes,
                  int attempts);
// Trimmed text of a record field (up to the first NUL).
std::string FieldText(std::span<const std::uint8_t> bytes);

// Number files and line notices of analog lines.
std::vector<std::uint8_t> EncodeNumberRecord(std::string_view number, bool incoming);

}  // namespace vl::pending
