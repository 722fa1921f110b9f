#include "console/core/CallReport.h"

#include "common/ConsoleField.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/ServerClient.h"

namespace vl::console {

std::string BuildReportRequest(const ReportForm& form) {
  return PackField("z", 2) + WireField(form.DateFrom, 30) + WireField(form.DateTo, 30) +
         PackField(form.Grouping == ReportGrouping::Line ? "1" : "0", 1);
}

std::vector<ReportRow> ReadReportReply(FieldConnection& connection) {
  std::string countText = ReadField(connection, 10);
  std::optional<std::int64_t> count = ParseFieldNumber(countText);
  if (!count || *count < 0 || *count > kMaxReportRows)
    throw ConnectionError("the report's row count \"" + FromWire(countText) + "\" is not a count");
  std::vector<ReportRow> rows;
  std::string block(kReportRowBytes, '\0');
  for (std::int64_t i = 0; i < *count; ++i) {
    connection.ReadExact(block.data(), block.size());
    ReportRow row;
    row.reserve(kReportColumnCount);
    for (int c = 0; c < kReportColumnCount; ++c)
      row.push_back(FromWire(UnpackField(std::string_view(block).substr(c * kReportFieldWidth, kReportFieldWidth))));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ReportRow> RequestReport(std::string_view host, const ReportForm& form,
                                     std::chrono::milliseconds timeout, const SocketCancel* cancel) {
  RequestConnection connection(host, ServerPort(), timeout, cancel);
  std::string request = BuildReportRequest(form);
  connection.WriteAll(request.data(), request.size());
  return ReadReportReply(connection);
}

std::string_view ReportKeyHeader(ReportGrouping grouping) {
  return grouping == ReportGrouping::Line ? "CO" : "EXT";
}

std::string ReportCaption(std::string_view entry167, const ReportForm& form) {
  return "VLConsole - " + std::string(entry167) + " " + form.DateFrom + " - " + form.DateTo;
}

void ReportTable::Show(const ReportForm& form, std::vector<ReportRow> rows) {
  form_ = form;
  rows_ = std::move(rows);
  keys_.clear();
}

void ReportTable::ClickHeader(int column, bool ctrl) {
  ClickSortHeader(keys_, column, ctrl);
  SortReportRows(rows_, keys_);
}

bool ReportTable::CanExport() const {
  if (rows_.empty() || rows_[0].empty()) return false;
  return UnpackField(rows_[0][0]) != "";
}

}  // namespace vl::console
