// The call report: the request for a period and a grouping, the reply read whole, the
// rows the grid shows in its report view, and their sort keys.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/FieldConnection.h"
#include "common/platform/Socket.h"
#include "console/core/RecordSort.h"

namespace vl::console {

inline constexpr int kReportColumnCount = 7;  // key, then count and length of in, out, all
inline constexpr std::size_t kReportFieldWidth = 20;
inline constexpr std::size_t kReportRowBytes = kReportColumnCount * kReportFieldWidth;
// More rows than there are extensions or lines on any exchange: a count beyond it is
// refused before anything is read or reserved.
inline constexpr std::int64_t kMaxReportRows = 1'000'000;

enum class ReportGrouping { Extension = 0, Line = 1 };

struct ReportForm {
  std::string DateFrom;  // "dd.mm.yyyy"
  std::string DateTo;
  ReportGrouping Grouping = ReportGrouping::Extension;
};

// One row of the report view: the seven cells, UTF-8.
using ReportRow = std::vector<std::string>;

// ReportRequest "z": DateFrom 30, DateTo 30, Grouping "0" or "1".
std::string BuildReportRequest(const ReportForm& form);

// Reads RowCount and then all its rows; throws ConnectionError when the reply ends early
// or its count is no number, so a reply is used whole or not at all.
std::vector<ReportRow> ReadReportReply(FieldConnection& connection);

// Sends the request on its own connection and reads the whole reply with the time-out;
// `cancel` (if any) ends the wait at once.
std::vector<ReportRow> RequestReport(std::string_view host, const ReportForm& form,
                                     std::chrono::milliseconds timeout, const SocketCancel* cancel = nullptr);

// The header of the key column: "EXT" per extension, "CO" per line.
std::string_view ReportKeyHeader(ReportGrouping grouping);

// The window caption of a shown report; entry167 is "отчет за" in the current language.
std::string ReportCaption(std::string_view entry167, const ReportForm& form);

// The report the grid shows, with its own sort keys (the records view keeps its own).
class ReportTable {
 public:
  void Show(const ReportForm& form, std::vector<ReportRow> rows);
  const std::vector<ReportRow>& Rows() const { return rows_; }
  const ReportForm& Form() const { return form_; }
  const std::vector<SortKey>& SortKeys() const { return keys_; }
  void ClickHeader(int column, bool ctrl);
  // The export is offered when the first row's key cell is not blank.
  bool CanExport() const;

 private:
  ReportForm form_;
  std::vector<ReportRow> rows_;
  std::vector<SortKey> keys_;
};

}  // namespace vl::console
