// A file written in place rather than by rename: the recordings in progress, which other
// programs watch while they grow. Created (or truncated) once, then reopened for each update,
// written at a position or at its end, and closed again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

#include "common/platform/UniqueFd.h"

namespace vl {

class InPlaceFile {
 public:
  // "wb": created or truncated, mode 0660.
  static InPlaceFile Create(const std::filesystem::path& path, std::error_code& error);
  // "r+b": an existing file opened for reading and writing; never created.
  static InPlaceFile OpenForUpdate(const std::filesystem::path& path, std::error_code& error);

  explicit operator bool() const { return static_cast<bool>(fd_); }

  // Every byte or an error; a short write is an error.
  std::error_code WriteAt(std::uint64_t position, std::span<const std::uint8_t> bytes);
  std::error_code Append(std::span<const std::uint8_t> bytes);

 private:
  explicit InPlaceFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace vl
