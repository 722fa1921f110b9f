#include "console/core/SheetLayout.h"

#include <algorithm>
#include <cctype>

namespace vl::console {

SheetLayout RecordsSheet(std::span<const RecordRow> rows) {
  SheetLayout sheet;
  sheet.Headers = {"ЛИНИЯ", "ДАТА", "ВРЕМЯ", "ДЛИННА", "ВН. НОМЕР", "НАБР. НОМЕР", "ОПР. НОМЕР"};
  sheet.Widths = {7, 10, 10, 10, 13, 15, 14};
  sheet.Rows.reserve(rows.size());
  for (const RecordRow& r : rows) {
    std::vector<std::string> cells;
    for (int c = kColumnLine; c <= kColumnCallerId; ++c) cells.emplace_back(CellText(r, c));
    sheet.Rows.push_back(std::move(cells));
  }
  return sheet;
}

SheetLayout ReportSheet(std::string_view keyHeader, const std::function<std::string(int)>& entry,
                        std::span<const ReportRow> rows) {
  SheetLayout sheet;
  sheet.Headers.emplace_back(keyHeader);
  for (int n = 157; n <= 162; ++n) sheet.Headers.push_back(entry(n));
  sheet.Widths = {7, 7, 15, 7, 15, 7, 15};
  sheet.Rows.assign(rows.begin(), rows.end());
  for (auto& row : sheet.Rows) row.resize(kReportColumnCount);
  return sheet;
}

std::filesystem::path SpreadsheetFileName(const std::filesystem::path& chosen) {
  std::string ext = chosen.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".xlsx") return chosen;
  std::filesystem::path out = chosen;
  out += ".xlsx";
  return out;
}

}  // namespace vl::console
