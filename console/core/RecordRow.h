// One row of the records grid: the seven cells a query result or a new-record push gives a
// record, its comment, and the two per-row values that travel with the row when rows are
// inserted, sorted or deleted. Texts are UTF-8 (converted from CP1251 where they arrive).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vl::console {

// Grid columns of the records view, left to right.
enum RecordColumn : int {
  kColumnLine = 0,
  kColumnDate = 1,    // "dd.mm.yyyy"
  kColumnTime = 2,    // "hh:mm:ss"
  kColumnLength = 3,  // "hh:mm:ss"
  kColumnExtensions = 4,
  kColumnNumber = 5,
  kColumnCallerId = 6,
  kColumnComment = 7,
};
inline constexpr int kRecordColumnCount = 8;

struct RecordRow {
  std::string Line;
  std::string Date;
  std::string Time;
  std::string Length;
  std::string Extensions;  // the extension text as received (TransCall's ExtensionText)
  std::string Number;
  std::string CallerId;
  std::string Comment;
  int TransferMark = 0;  // IEXT of a query row, the mark of a live record
  int KeepMark = 0;      // 1: kept from automatic deletion

  bool operator==(const RecordRow&) const = default;
};

// The text the grid shows in a column; an empty view for a column out of range.
inline std::string_view CellText(const RecordRow& row, int column) {
  switch (column) {
    case kColumnLine: return row.Line;
    case kColumnDate: return row.Date;
    case kColumnTime: return row.Time;
    case kColumnLength: return row.Length;
    case kColumnExtensions: return row.Extensions;
    case kColumnNumber: return row.Number;
    case kColumnCallerId: return row.CallerId;
    case kColumnComment: return row.Comment;
    default: return {};
  }
}

}  // namespace vl::console
