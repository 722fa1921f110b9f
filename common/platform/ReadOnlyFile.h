// A file read at chosen offsets, for formats read from the end, like the installer's
// payload. The size is taken once at opening.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/platform/File.h"

namespace vl {

class ReadOnlyFile {
 public:
  // An empty error_code on success.
  std::error_code Open(const std::filesystem::path& file);
  std::uint64_t Size() const { return size_; }
  // Exactly n bytes from offset into out (replaced); a short file is an error.
  std::error_code ReadAt(std::uint64_t offset, std::size_t n, std::string& out) const;

 private:
  File file_;
  std::uint64_t size_ = 0;
};

}  // namespace vl
