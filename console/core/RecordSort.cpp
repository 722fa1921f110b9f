#include "console/core/RecordSort.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace vl::console {
namespace {

// Ordinal comparison: std::string_view compares as unsigned bytes.
int Compare(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Dates compare as yyyymmdd without building a string.
int CompareDates(std::string_view a, std::string_view b) {
  auto piece = [](std::string_view d, std::size_t pos, std::size_t len) {
    return pos < d.size() ? d.substr(pos, len) : std::string_view();
  };
  // Concatenated pieces compare like the rewritten texts only when pieces are full; short
  // dates are rare enough to build the texts.
  if (a.size() >= 10 && b.size() >= 10) {
    static constexpr std::size_t kPieces[3][2] = {{6, 4}, {3, 2}, {0, 2}};
    for (const auto& p : kPieces) {
      int c = Compare(piece(a, p[0], p[1]), piece(b, p[0], p[1]));
      if (c != 0) return c;
    }
    return 0;
  }
  return Compare(DateSortText(a), DateSortText(b));
}

// The first eight bytes, zero-padded, big-endian: ordered like the texts where they differ.
std::uint64_t Prefix(std::string_view t) {
  std::uint64_t p = 0;
  for (std::size_t i = 0; i < 8; ++i)
    p = p << 8 | (i < t.size() ? static_cast<unsigned char>(t[i]) : 0u);
  return p;
}

int CompareReportCells(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return Compare(a, b);
}

template <typename Row, typename Cmp>
void SortByPermutation(std::vector<Row>& rows, Cmp compare) {
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return compare(rows[x], rows[y]) < 0;
  });
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

}  // namespace

void ClickSortHeader(std::vector<SortKey>& keys, int column, bool ctrl) {
  bool found = false;
  std::vector<SortKey> kept;
  for (SortKey k : keys) {
    if (k.Column == column) {
      k.Ascending = !k.Ascending;
      found = true;
      kept.push_back(k);
    } else if (ctrl) {
      kept.push_back(k);
    }
  }
  if (!found) kept.push_back(SortKey{column, true});
  keys = std::move(kept);
}

int HeaderColumnAt(int x, int leftColumn, std::span<const int> widths, int lastTried) {
  auto width = [&](int i) {
    return i >= 0 && static_cast<std::size_t>(i) < widths.size() ? widths[i] : 0;
  };
  if (x > 0 && x < width(leftColumn)) return leftColumn;
  int sum = 0;
  for (int i = leftColumn; i <= lastTried; ++i) {
    sum += width(i);
    if (width(i) < x && x < sum + width(i + 1)) return i + 1;
  }
  return 0;
}

std::string DateSortText(std::string_view date) {
  auto piece = [&](std::size_t pos, std::size_t len) {
    return pos < date.size() ? date.substr(pos, len) : std::string_view();
  };
  std::string s;
  s += piece(6, 4);
  s += piece(3, 2);
  s += piece(0, 2);
  return s;
}

int CompareRecords(const RecordRow& a, const RecordRow& b, std::span<const SortKey> keys) {
  for (const SortKey& k : keys) {
    int c = k.Column == kColumnDate ? CompareDates(a.Date, b.Date)
                                    : Compare(CellText(a, k.Column), CellText(b, k.Column));
    if (c != 0) return k.Ascending ? c : -c;
  }
  return 0;
}

void SortRecordRows(std::vector<RecordRow>& rows, std::span<const SortKey> keys) {
  if (keys.empty() || rows.size() < 2) return;
  // Each key's texts once, with their first eight bytes as a number in one array: most
  // comparisons end there without touching the rows.
  const std::size_t n = rows.size();
  std::vector<std::string> dates;
  std::vector<std::string_view> texts(keys.size() * n);
  std::vector<std::uint64_t> prefixes(keys.size() * n);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    bool date = keys[k].Column == kColumnDate;
    if (date && dates.empty()) {
      dates.reserve(n);
      for (const RecordRow& r : rows) dates.push_back(DateSortText(r.Date));
    }
    for (std::size_t i = 0; i < n; ++i) {
      std::string_view t = date ? std::string_view(dates[i]) : CellText(rows[i], keys[k].Column);
      texts[k * n + i] = t;
      prefixes[k * n + i] = Prefix(t);
    }
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      std::size_t a = k * n + x, b = k * n + y;
      int c = prefixes[a] != prefixes[b] ? (prefixes[a] < prefixes[b] ? -1 : 1)
                                         : Compare(texts[a], texts[b]);
      if (c != 0) return keys[k].Ascending ? c < 0 : c > 0;
    }
    return false;
  });
  std::vector<RecordRow> sorted;
  sorted.reserve(n);
  for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

void SortReportRows(std::vector<std::vector<std::string>>& rows, std::span<const SortKey> keys) {
  if (keys.empty()) return;
  auto cell = [](const std::vector<std::string>& row, int column) -> std::string_view {
    return column >= 0 && static_cast<std::size_t>(column) < row.size() ? row[column]
                                                                        : std::string_view();
  };
  SortByPermutation(rows, [&](const std::vector<std::string>& a,
                              const std::vector<std::string>& b) {
    for (const SortKey& k : keys) {
      int c = CompareReportCells(cell(a, k.Column), cell(b, k.Column));
      if (c != 0) return k.Ascending ? c : -c;
    }
    return 0;
  });
}

std::size_t SortedInsertPosition(std::span<const RecordRow> rows, const RecordRow& record,
                                 std::span<const SortKey> keys) {
  // A linear scan: a comment edited after the sort may leave the rows out of order, and
  // new records are few.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (CompareRecords(rows[i], record, keys) >= 0) return i;
  return rows.size();
}

}  // namespace vl::console
