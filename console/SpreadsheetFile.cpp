#include "console/SpreadsheetFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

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

// The process's file-creation mask, read without changing it; 022 when it cannot be read.
mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

}  // namespace

std::string WriteSpreadsheet(const std::filesystem::path& file, const SheetLayout& sheet) {
  std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  std::string temp = (folder / std::string(".").append(file.filename().string()).append(".XXXXXX")).string();
  int fd = mkstemp(temp.data());
  if (fd < 0) return "cannot create a file in " + folder.string() + ": " + std::strerror(errno);
  // The workbook gets the mode of any new file, not mkstemp's owner-only one (the umask read
  // from /proc: setting it to read it would touch every thread's new files meanwhile).
  fchmod(fd, 0666 & ~ProcessUmask());
  close(fd);

  lxw_workbook* book = workbook_new(temp.c_str());
  std::string error = book ? Fill(book, sheet) : "cannot start the workbook";
  if (book) {
    lxw_error closed = workbook_close(book);  // frees the workbook in every case
    if (error.empty() && closed != LXW_NO_ERROR) error = lxw_strerror(closed);
  }
  std::error_code ec;
  if (error.empty()) {
    std::filesystem::rename(temp, file, ec);
    if (ec) error = "cannot rename the workbook to " + file.string() + ": " + ec.message();
  }
  if (!error.empty()) std::filesystem::remove(temp, ec);
  return error;
}

}  // namespace vl::console
