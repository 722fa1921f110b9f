#include "console/core/RecordSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace vl::console {
namespace {

RecordRow Row(std::string line, std::string date, std::string number, int keep = 0) {
  RecordRow r;
  r.Line = std::move(line);
  r.Date = std::move(date);
  r.Number = std::move(number);
  r.KeepMark = keep;
  return r;
}

std::string Column(const std::vector<RecordRow>& rows, int column) {
  std::string s;
  for (const auto& r : rows) s += std::string(CellText(r, column)) + "|";
  return s;
}

TEST(SortKeys, HeaderClicks) {
  std::vector<SortKey> keys;
  ClickSortHeader(keys, 2, false);
  ClickSortHeader(keys, 5, true);
  ClickSortHeader(keys, 0, true);  // Ctrl on a third column keeps the first two
  EXPECT_EQ(keys, (std::vector<SortKey>{{2, true}, {5, true}, {0, true}}));
  ClickSortHeader(keys, 5, false);  // plain click on one of three: the only key, reversed
  EXPECT_EQ(keys, (std::vector<SortKey>{{5, false}}));
  ClickSortHeader(keys, 5, true);
  EXPECT_EQ(keys, (std::vector<SortKey>{{5, true}}));
}

TEST(SortKeys, HeaderColumnFromX) {
  const std::vector<int> widths = {107, 65, 55, 96, 70, 115, 95, 94};
  EXPECT_EQ(HeaderColumnAt(50, 0, widths, 6), 0);
  EXPECT_EQ(HeaderColumnAt(150, 0, widths, 6), 1);
  EXPECT_EQ(HeaderColumnAt(200, 0, widths, 6), 2);
  EXPECT_EQ(HeaderColumnAt(640, 0, widths, 6), 7);
  EXPECT_EQ(HeaderColumnAt(5000, 0, widths, 6), 0);  // right of the last column
  EXPECT_EQ(HeaderColumnAt(30, 2, widths, 6), 2);    // scrolled: left-most visible is 2
}

TEST(SortRecords, DatesByYearMonthDayAndTextsOrdinal) {
  std::vector<RecordRow> rows = {Row("a", "02.01.2010", "9"), Row("b", "31.12.2009", "10"),
                                 Row("c", "01.02.2010", "Б"), Row("d", "15.01.2010", "Я")};
  SortRecordRows(rows, std::vector<SortKey>{{kColumnDate, true}});
  EXPECT_EQ(Column(rows, kColumnLine), "b|a|d|c|");
  SortRecordRows(rows, std::vector<SortKey>{{kColumnNumber, true}});
  EXPECT_EQ(Column(rows, kColumnNumber), "10|9|Б|Я|");
  SortRecordRows(rows, std::vector<SortKey>{{kColumnNumber, false}});
  EXPECT_EQ(Column(rows, kColumnNumber), "Я|Б|9|10|");
}

TEST(SortRecords, FurtherKeysOrderWithinEqualEarlierKeysAndRowsMoveWhole) {
  std::vector<RecordRow> rows = {Row("B", "01.01.2020", "5", 1), Row("A", "01.01.2020", "7", 0),
                                 Row("A", "01.01.2020", "5", 1), Row("B", "01.01.2020", "7", 0),
                                 Row("A", "01.01.2020", "6", 1)};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].Comment = std::to_string(i);
  std::vector<SortKey> keys = {{kColumnLine, true}, {kColumnNumber, false}};
  SortRecordRows(rows, keys);
  EXPECT_EQ(Column(rows, kColumnLine), "A|A|A|B|B|");
  EXPECT_EQ(Column(rows, kColumnNumber), "7|6|5|7|5|");
  // Each record kept its own keep mark and comment.
  EXPECT_EQ(Column(rows, kColumnComment), "1|4|2|3|0|");
  for (const auto& r : rows) EXPECT_EQ(r.KeepMark, r.Number == "7" ? 0 : 1);

  // A run of equal numbers across the line boundary does not undo the line order.
  std::vector<RecordRow> cross = {Row("A", "", "5"), Row("B", "", "5")};
  cross[0].Time = "2";
  cross[1].Time = "1";
  SortRecordRows(cross, std::vector<SortKey>{{kColumnLine, true}, {kColumnNumber, true},
                                             {kColumnTime, true}});
  EXPECT_EQ(Column(cross, kColumnLine), "A|B|");
}

TEST(SortRecords, StableForEqualRows) {
  std::vector<RecordRow> rows;
  for (int i = 0; i < 50; ++i) {
    rows.push_back(Row(i % 2 ? "x" : "y", "", ""));
    rows.back().Comment = std::to_string(i);
  }
  SortRecordRows(rows, std::vector<SortKey>{{kColumnLine, true}});
  for (std::size_t i = 1; i < 25; ++i)
    EXPECT_LT(std::stoi(rows[i - 1].Comment), std::stoi(rows[i].Comment));
}

TEST(SortRecords, AgreesWithAReferenceOrderOnRandomRows) {
  std::mt19937 rng(7);
  std::vector<RecordRow> rows;
  for (int i = 0; i < 3000; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", static_cast<int>(1 + rng() % 28),
                  static_cast<int>(1 + rng() % 12), static_cast<int>(2000 + rng() % 3));
    rows.push_back(Row("L" + std::to_string(rng() % 5), date, std::to_string(rng() % 40)));
  }
  std::vector<SortKey> keys = {{kColumnDate, false}, {kColumnLine, true}, {kColumnNumber, true}};
  std::vector<RecordRow> sorted = rows;
  SortRecordRows(sorted, keys);
  auto reference = [](const RecordRow& r) {
    return std::make_tuple(DateSortText(r.Date), r.Line, r.Number);
  };
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    auto a = reference(sorted[i - 1]), b = reference(sorted[i]);
    EXPECT_TRUE(std::get<0>(a) > std::get<0>(b) ||
                (std::get<0>(a) == std::get<0>(b) &&
                 std::make_pair(std::get<1>(a), std::get<2>(a)) <=
                     std::make_pair(std::get<1>(b), std::get<2>(b))))
        << i;
  }
  std::sort(rows.begin(), rows.end(), [](const RecordRow& a, const RecordRow& b) {
    return std::tie(a.Date, a.Line, a.Number) < std::tie(b.Date, b.Line, b.Number);
  });
  std::sort(sorted.begin(), sorted.end(), [](const RecordRow& a, const RecordRow& b) {
    return std::tie(a.Date, a.Line, a.Number) < std::tie(b.Date, b.Line, b.Number);
  });
  EXPECT_EQ(rows, sorted);  // a permutation of the input
}

TEST(SortReport, LengthFirst) {
  std::vector<std::vector<std::string>> rows = {{"9", "a"}, {"10", "b"}, {"100", "c"}, {"2", "d"}};
  SortReportRows(rows, std::vector<SortKey>{{0, true}});
  std::string order;
  for (const auto& r : rows) order += r[1];
  EXPECT_EQ(order, "dabc");
  SortReportRows(rows, std::vector<SortKey>{{0, false}});
  order.clear();
  for (const auto& r : rows) order += r[1];
  EXPECT_EQ(order, "cbad");
}

}  // namespace
}  // namespace vl::console
