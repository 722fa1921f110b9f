#include "console/core/RecordTable.h"

#include <algorithm>

namespace vl::console {
namespace {

// New records are compared with the top rows only, where a repeated push lands.
constexpr std::size_t kDuplicateRows = 6;

bool SameCells(const RecordRow& a, const RecordRow& b) {
  for (int c = kColumnLine; c <= kColumnCallerId; ++c)
    if (CellText(a, c) != CellText(b, c)) return false;
  return true;
}

bool BlankText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

std::string RecordTable::BeginQuery(const QueryForm& form) {
  reportShown_ = false;
  ClearSelection();
  keys_.clear();
  playedRow_.reset();
  queryRunning_ = true;
  return BuildQueryRecordsRequest(form);
}

void RecordTable::QuerySent(const QueryForm& form) { query_.Store(form); }

void RecordTable::QueryNotSent() { queryRunning_ = false; }

void RecordTable::ShowResult(std::vector<RecordRow> rows) {
  rows_ = std::move(rows);
  ClearSelection();
  playedRow_.reset();
  queryRunning_ = false;
  recordsShown_ = true;
}

void RecordTable::ShowReport() {
  reportShown_ = true;
  keys_.clear();
  ClearSelection();
}

std::optional<std::size_t> RecordTable::AddRecord(const NewRecord& record) {
  if (queryRunning_ || !recordsShown_ || reportShown_) return std::nullopt;
  RecordRow row;
  row.Line = record.LineName;
  row.Date = record.RecordDate;
  row.Time = record.RecordTime;
  row.Length = record.RecordLength;
  row.Extensions = record.Extensions;
  row.Number = record.Number;
  row.CallerId = record.CallerId;

  for (std::size_t i = 0; i < std::min(rows_.size(), kDuplicateRows); ++i)
    if (SameCells(rows_[i], row)) return std::nullopt;

  std::optional<int> mark = AcceptNewRecord(query_, record);
  if (!mark) return std::nullopt;
  row.TransferMark = *mark;

  std::size_t at = 0;
  if (rows_.empty()) {
    at = 0;
  } else if (keys_.empty()) {
    // Before the first row that starts no later than the record; none: not shown.
    std::int64_t start = *ParseStartKey(record.StartKey);
    std::size_t g = 0;
    for (; g < rows_.size(); ++g) {
      std::optional<std::int64_t> rowStart = StartNumber(rows_[g].Date, rows_[g].Time);
      if (rowStart && *rowStart <= start) break;
    }
    if (g == rows_.size()) return std::nullopt;
    at = g;
  } else {
    at = SortedInsertPosition(rows_, row, keys_);
  }
  InsertRow(at, std::move(row));
  return at;
}

void RecordTable::InsertRow(std::size_t index, RecordRow row) {
  index = std::min(index, rows_.size());
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(row));
  mask_.insert(mask_.begin() + static_cast<std::ptrdiff_t>(index), 0);
  for (std::size_t& s : selected_)
    if (s >= index) ++s;
  if (playedRow_ && *playedRow_ >= index) ++*playedRow_;
}

void RecordTable::SelectOnly(std::size_t row) {
  ClearSelection();
  ToggleSelected(row);
}

void RecordTable::ToggleSelected(std::size_t row) {
  if (row >= rows_.size()) return;
  mask_.resize(rows_.size(), 0);
  if (mask_[row]) {
    mask_[row] = 0;
    selected_.erase(std::find(selected_.begin(), selected_.end(), row));
  } else {
    mask_[row] = 1;
    selected_.push_back(row);
  }
}

void RecordTable::ExtendSelection(std::size_t row) {
  if (selected_.empty() || row >= rows_.size()) return;
  std::size_t last = selected_.back();
  for (std::size_t r = std::min(row, last); r <= std::max(row, last); ++r)
    if (!IsSelected(r)) ToggleSelected(r);
}

void RecordTable::SelectAll() {
  ClearSelection();
  for (std::size_t r = 0; r < rows_.size(); ++r) selected_.push_back(r);
  mask_.assign(rows_.size(), 1);
}

void RecordTable::ClearSelection() {
  selected_.clear();
  mask_.assign(rows_.size(), 0);
}

void RecordTable::ClickHeader(int column, bool ctrl) {
  ClickSortHeader(keys_, column, ctrl);
  Sort();
}

void RecordTable::Sort() {
  playedRow_.reset();
  SortRecordRows(rows_, keys_);
}

std::string RecordTable::ListenKey(const RecordRow& row) {
  return row.Line + '\x1f' + row.Date + '\x1f' + row.Time;
}

void RecordTable::MarkListened(std::size_t row) {
  if (row < rows_.size()) listened_.insert(ListenKey(rows_[row]));
}

bool RecordTable::IsListened(std::size_t row) const {
  return row < rows_.size() && !listened_.empty() && listened_.count(ListenKey(rows_[row]));
}

void RecordTable::SetComment(std::size_t row, std::string comment) {
  if (row < rows_.size()) rows_[row].Comment = std::move(comment);
}

void RecordTable::SetKeepMark(std::size_t row, bool keep) {
  if (row < rows_.size()) rows_[row].KeepMark = keep ? 1 : 0;
}

void RecordTable::RemoveSelected() {
  if (selected_.empty()) return;
  mask_.resize(rows_.size(), 0);
  std::optional<std::size_t> played = playedRow_;
  std::size_t out = 0, removedBefore = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (mask_[r]) {
      if (played && *played == r) playedRow_.reset();
      if (played && *played > r) ++removedBefore;
      continue;
    }
    if (out != r) rows_[out] = std::move(rows_[r]);
    ++out;
  }
  rows_.resize(out);
  if (playedRow_) *playedRow_ -= removedBefore;
  ClearSelection();
}

RecordsMenuState RecordTable::MenuState(const UserRights& rights,
                                        std::optional<std::size_t> current) const {
  RecordsMenuState m;
  m.Export = !rows_.empty() && !BlankText(rows_[0].Line);
  if (reportShown_) {
    m.ReportOnly = true;
    return m;
  }
  bool mayDelete = rights.IsAdmin || rights.CanDeleteRecords;
  if (selected_.size() == 1) {
    m.Listen = m.Save = true;
    m.Delete = mayDelete;
    m.Keep = rights.IsAdmin || rights.CanChangeSettings;
    m.KeepChecked = current && *current < rows_.size() && rows_[*current].KeepMark != 0;
  } else {
    m.Save = selected_.size() >= 2;
    m.Delete = selected_.size() >= 2 && mayDelete;
  }
  m.Find = rows_.size() > 1;
  return m;
}

}  // namespace vl::console
