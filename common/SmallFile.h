// Whole small files of the system (settings, notices, exchange files): read with a size
// cap, and written under a temporary '.' name in the same folder and renamed into place,
// so a reader never sees half a file and folder watchers see one complete write.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "common/FormatResult.h"

namespace vl {

// Reads the whole file; refuses files larger than maxSize bytes.
FormatResult<std::string> ReadSmallFile(const std::string& path, std::size_t maxSize);

// Writes bytes to ".<name>.XXXXXX" beside path with the given mode, flushes it to disk
// and renames it over path. On failure the old file stays and the temporary is removed.
FormatResult<void> WriteFileByRename(const std::string& path, std::string_view bytes,
                                     mode_t mode);

}  // namespace vl
