// What a spreadsheet export writes of the records grid: the header row, the column widths
// in characters and the rows of cells, for the records view or the report view. Every
// column is written left aligned as text, so dates, times and leading zeros stay as shown.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/CallReport.h"
#include "console/core/RecordRow.h"

namespace vl::console {

struct SheetLayout {
  std::vector<std::string> Headers;
  std::vector<double> Widths;  // characters, one per column
  std::vector<std::vector<std::string>> Rows;
};

// Columns 0 to 6 of the records (not the comments) under fixed headers.
SheetLayout RecordsSheet(std::span<const RecordRow> rows);

// The seven report columns under the grid's key header and entries 157 to 162.
SheetLayout ReportSheet(std::string_view keyHeader, const std::function<std::string(int)>& entry,
                        std::span<const ReportRow> rows);

// The chosen name with ".xlsx" appended unless it already ends so (any case).
std::filesystem::path SpreadsheetFileName(const std::filesystem::path& chosen);

}  // namespace vl::console
