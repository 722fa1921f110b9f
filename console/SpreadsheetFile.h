// Writes a sheet layout as an .xlsx workbook of one worksheet. The workbook goes to a
// temporary file beside the chosen one and replaces it only when complete, so a failed
// export never destroys the file that was there.
#pragma once

#include <filesystem>
#include <string>

#include "console/core/SheetLayout.h"

namespace vl::console {

// Empty on success, else why it failed (the chosen file is then untouched).
std::string WriteSpreadsheet(const std::filesystem::path& file, const SheetLayout& sheet);

}  // namespace vl::console
