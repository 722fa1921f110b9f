// The records view's state: the rows of the shown result (one vector, ready for a table
// model), the selection, the sort keys, the played and listened rows and the query flags.
// Not thread-safe: the owner serialises access (the console does it on its GUI thread).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "console/core/NewRecord.h"
#include "console/core/RecordQuery.h"
#include "console/core/RecordRow.h"
#include "console/core/RecordSort.h"

namespace vl::console {

// Which entries of the records menu are enabled; in the report view only Export shows.
struct RecordsMenuState {
  bool ReportOnly = false;
  bool Listen = false;  // internal player, default player, open with
  bool Save = false;
  bool Delete = false;
  bool Keep = false;
  bool KeepChecked = false;
  bool Find = false;
  bool Export = false;
};

struct UserRights {
  bool IsAdmin = false;
  bool CanDeleteRecords = false;
  bool CanChangeSettings = false;
};

class RecordTable {
 public:
  // Rows count from 0 here (grid row r + 1).
  const std::vector<RecordRow>& Rows() const { return rows_; }
  std::size_t RowCount() const { return rows_.size(); }

  // Query life cycle. BeginQuery clears selection, sort keys and the played row, ends the
  // report view and marks a query running; it returns the request to send. QuerySent
  // stores the query once it went out; QueryNotSent ends the running state.
  std::string BeginQuery(const QueryForm& form);
  void QuerySent(const QueryForm& form);
  void QueryNotSent();
  // A result arrived (also the rows so far of one that broke off): they become the rows.
  void ShowResult(std::vector<RecordRow> rows);
  // The grid holds a report: sort keys and selection are cleared.
  void ShowReport();

  bool QueryRunning() const { return queryRunning_; }
  bool RecordsShown() const { return recordsShown_; }
  bool ReportShown() const { return reportShown_; }
  const ActiveQuery& Query() const { return query_; }

  // A new record: added where it belongs when a result is shown, no query runs, no report
  // is shown, it is not one of the first six rows already and it passes the query. Returns
  // the row it went to.
  std::optional<std::size_t> AddRecord(const NewRecord& record);
  void InsertRow(std::size_t index, RecordRow row);

  // Selection, in the order rows were added to it.
  const std::vector<std::size_t>& Selected() const { return selected_; }
  bool IsSelected(std::size_t row) const { return row < mask_.size() && mask_[row]; }
  void SelectOnly(std::size_t row);
  void ToggleSelected(std::size_t row);  // Ctrl+click
  void ExtendSelection(std::size_t row);  // Shift+click: up to the row added last
  void SelectAll();
  void ClearSelection();

  // Sort keys; a header click updates them and sorts.
  const std::vector<SortKey>& SortKeys() const { return keys_; }
  void ClickHeader(int column, bool ctrl);
  void Sort();

  std::optional<std::size_t> PlayedRow() const { return playedRow_; }
  void SetPlayedRow(std::optional<std::size_t> row) { playedRow_ = row; }
  // Rows opened for listening are remembered by line, date and time for the program's life.
  void MarkListened(std::size_t row);
  bool IsListened(std::size_t row) const;

  void SetComment(std::size_t row, std::string comment);
  void SetKeepMark(std::size_t row, bool keep);
  // Removes the selected rows and empties the selection.
  void RemoveSelected();

  RecordsMenuState MenuState(const UserRights& rights, std::optional<std::size_t> current) const;

 private:
  static std::string ListenKey(const RecordRow& row);

  std::vector<RecordRow> rows_;
  std::vector<std::size_t> selected_;
  std::vector<char> mask_;  // parallel to rows_: row is selected
  std::vector<SortKey> keys_;
  std::optional<std::size_t> playedRow_;
  std::unordered_set<std::string> listened_;
  ActiveQuery query_;
  bool queryRunning_ = false;
  bool recordsShown_ = false;
  bool reportShown_ = false;
};

}  // namespace vl::console
