#include "console/SpreadsheetFile.h"

#include <xlsxwriter.h>

#include <string>
#include <system_error>

#include "common/platform/ExchangeFile.h"

namespace vl::console {
namespace {

std::string Fill(lxw_workbook* book, const SheetLayout& sheet) {
  lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
  lxw_format* text = workbook_add_format(book);
  if (!ws || !text) return "cannot create the worksheet";
  format_set_align(text, LXW_ALIGN_LEFT);
  format_set_num_format_index(text, 49);  // the built-in text format "@"
  for (std::size_t c = 0; c < sheet.Headers.size(); ++c) {
    auto col = static_cast<lxw_col_t>(c);
    double width = c < sheet.Widths.size() ? sheet.Widths[c] : LXW_DEF_COL_WIDTH;
    if (lxw_error e = worksheet_set_column(ws, col, col, width, text)) return lxw_strerror(e);
    if (lxw_error e = worksheet_write_string(ws, 0, col, sheet.Headers[c].c_str(), text)) return lxw_strerror(e);
  }
  for (std::size_t r = 0; r < sheet.Rows.size(); ++r) {
    const auto& row = sheet.Rows[r];
    for (std::size_t c = 0; c < sheet.Headers.size() && c < row.size(); ++c) {
      if (row[c].empty()) continue;
      if (lxw_error e = worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                                               row[c].c_str(), text))
        return lxw_strerror(e);
    }
  }
  return {};
}

}  // namespace

std::string WriteSpreadsheet(const std::filesystem::path& file, const SheetLayout& sheet) {
  // The workbook gets the mode of any new file; the library writes it by name.
  std::error_code ec;
  ReplacingFile out = ReplacingFile::Create(file, {.mode = 0666, .exactMode = false}, ec);
  if (!out.IsOpen()) return "cannot create a file beside " + file.string() + ": " + ec.message();
  out.Content().Close();

  lxw_workbook* book = workbook_new(out.TemporaryPath().c_str());
  std::string error = book ? Fill(book, sheet) : "cannot start the workbook";
  if (book) {
    lxw_error closed = workbook_close(book);  // frees the workbook in every case
    if (error.empty() && closed != LXW_NO_ERROR) error = lxw_strerror(closed);
  }
  if (!error.empty()) return error;
  if ((ec = out.Commit())) return "cannot rename the workbook to " + file.string() + ": " + ec.message();
  return {};
}

}  // namespace vl::console
