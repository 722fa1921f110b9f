// Sorting of the records grid by the column-header keys. Each further key orders the rows
// among rows equal in the keys before it; the sort is stable and O(n log n). Texts compare
// ordinally (UTF-8 bytes order like code points); the records view compares its date
// column as yyyymmdd, the report view every column by length first.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/RecordRow.h"

namespace vl::console {

struct SortKey {
  int Column = 0;
  bool Ascending = true;  // arrow up
  bool operator==(const SortKey&) const = default;
};

// A left click on a header: the clicked key is reversed; without Ctrl every other key is
// dropped; a column not yet a key is appended ascending.
void ClickSortHeader(std::vector<SortKey>& keys, int column, bool ctrl);

// The column under x in the header band: widths are the grid's column widths, leftColumn
// the left-most visible one, lastTried 6 in the records view and 5 in the report. Right
// of the last column gives column 0.
int HeaderColumnAt(int x, int leftColumn, std::span<const int> widths, int lastTried);

// "dd.mm.yyyy" as "yyyymmdd" (pieces of a shorter text as far as they go).
std::string DateSortText(std::string_view date);

// Three-way comparison of two records by the keys (0 when equal in every key).
int CompareRecords(const RecordRow& a, const RecordRow& b, std::span<const SortKey> keys);

// Sorts rows in place; equal rows keep their order.
void SortRecordRows(std::vector<RecordRow>& rows, std::span<const SortKey> keys);

// The report view's rows of cells.
void SortReportRows(std::vector<std::vector<std::string>>& rows, std::span<const SortKey> keys);

// Where a new record goes among rows sorted by keys: before the first row that does not
// sort before it, so among rows equal to it in every key it goes first.
std::size_t SortedInsertPosition(std::span<const RecordRow> rows, const RecordRow& record,
                                 std::span<const SortKey> keys);

}  // namespace vl::console
