#include "common/SmallFile.h"

#include <optional>
#include <utility>

#include "common/platform/WholeFile.h"

namespace vl {

FormatResult<std::string> ReadSmallFile(const std::string& path, std::size_t maxSize) {
  std::error_code ec;
  std::optional<std::string> bytes = ReadWholeFile(path, maxSize, ec);
  if (bytes) return std::move(*bytes);
  if (ec == std::errc::file_too_large)
    return FormatError{path + ": larger than " + std::to_string(maxSize) + " bytes"};
  return FormatError{"cannot read " + path + ": " + ec.message()};
}

}  // namespace vl
