// Whole small files of the system (settings, notices, exchange files) read with a size cap, for
// the parsers that report why they refused one. They are written by WriteExchangeFile.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/FormatResult.h"

namespace vl {

// Reads the whole file; refuses files larger than maxSize bytes.
FormatResult<std::string> ReadSmallFile(const std::string& path, std::size_t maxSize);

}  // namespace vl
