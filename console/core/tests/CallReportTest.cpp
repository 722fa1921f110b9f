#include <gtest/gtest.h>

#include "common/ConsoleField.h"
#include "common/platform/Cp1251.h"
#include "console/core/CallReport.h"
#include "console/core/ServerClient.h"
#include "console/core/SheetLayout.h"

namespace vl::console {
namespace {

std::string Nul(std::size_t n) { return std::string(n, '\0'); }

// A reply as the server lays it out: RowCount 10, then seven 20-byte fields a row.
std::string Reply(const std::vector<ReportRow>& rows, std::string count = {}) {
  std::string out = PackField(count.empty() ? std::to_string(rows.size()) : count, 10);
  for (const auto& row : rows)
    for (const auto& cell : row) out += PackField(Utf8ToCp1251(cell), kReportFieldWidth);
  return out;
}

const std::vector<ReportRow> kRows = {
    {"101", "2", "00:03:10", "1", "00:00:40", "3", "00:03:50"},
    {"Бухгалтерия", "0", "00:00:00", "12", "125:00:01", "12", "125:00:01"},
};

TEST(CallReportTest, RequestIsZThenBothDatesAndTheGrouping) {
  ReportForm form{"01.03.2024", "31.03.2024", ReportGrouping::Extension};
  std::string expected = std::string("z\0", 2) + "01.03.2024" + Nul(20) + "31.03.2024" + Nul(20) + "0";
  EXPECT_EQ(BuildReportRequest(form), expected);
  form.Grouping = ReportGrouping::Line;
  std::string line = BuildReportRequest(form);
  ASSERT_EQ(line.size(), 63u);
  EXPECT_EQ(line.back(), '1');
}

TEST(CallReportTest, ReplyIsReadWholeWithCp1251Names) {
  ByteFieldSource reply(Reply(kRows) + "trailing bytes stay unread");
  EXPECT_EQ(ReadReportReply(reply), kRows);
  ByteFieldSource none(Reply({}));
  EXPECT_TRUE(ReadReportReply(none).empty());
  EXPECT_EQ(none.Remaining(), 0u);
}

TEST(CallReportTest, CutOrMalformedRepliesAreRefusedWhole) {
  std::string whole = Reply(kRows);
  // Every cut: inside the count, between rows, inside a field.
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{10}, std::size_t{11}, std::size_t{150},
                          std::size_t{160}, whole.size() - 1}) {
    ByteFieldSource reply(whole.substr(0, cut));
    EXPECT_THROW(ReadReportReply(reply), ConnectionError) << "cut at " << cut;
  }
  // A count that is no count is refused before any row is read.
  for (std::string count : {"x", "-1", "2x", "99999999"}) {
    ByteFieldSource reply(Reply(kRows, count));
    EXPECT_THROW(ReadReportReply(reply), ConnectionError) << count;
  }
  // Blanks around the count are trimmed like any field.
  ByteFieldSource padded(Reply(kRows, " 2 "));
  EXPECT_EQ(ReadReportReply(padded).size(), 2u);
}

TEST(CallReportTest, CaptionAndKeyHeader) {
  ReportForm form{"01.03.2024", "31.03.2024", ReportGrouping::Line};
  EXPECT_EQ(ReportCaption("отчет за", form), "VLConsole - отчет за 01.03.2024 - 31.03.2024");
  EXPECT_EQ(ReportKeyHeader(ReportGrouping::Line), "CO");
  EXPECT_EQ(ReportKeyHeader(ReportGrouping::Extension), "EXT");
}

TEST(CallReportTest, ReportSortsByLengthFirstAndStartsUnsorted) {
  ReportTable table;
  table.Show({}, {{"9", "9"}, {"10", "10"}, {"200", "1"}});
  table.ClickHeader(1, false);
  EXPECT_EQ(table.Rows()[0][1], "1");
  EXPECT_EQ(table.Rows()[1][1], "9");
  EXPECT_EQ(table.Rows()[2][1], "10");
  table.ClickHeader(1, false);
  EXPECT_EQ(table.Rows()[0][1], "10");
  // A new report drops the keys: the next click sorts ascending again.
  table.Show({}, {{"b", "1"}, {"a", "2"}});
  EXPECT_TRUE(table.SortKeys().empty());
  table.ClickHeader(0, false);
  EXPECT_EQ(table.Rows()[0][0], "a");
}

TEST(CallReportTest, ExportIsOfferedForANonBlankFirstKey) {
  ReportTable table;
  EXPECT_FALSE(table.CanExport());
  table.Show({}, {{"", "0"}});
  EXPECT_FALSE(table.CanExport());
  table.Show({}, kRows);
  EXPECT_TRUE(table.CanExport());
}

TEST(SheetLayoutTest, RecordsSheetLeavesTheCommentOut) {
  RecordRow row{"K1", "05.01.2010", "10:00:00", "00:01:00", "007", "0123", "777", "a comment", 0, 1};
  SheetLayout sheet = RecordsSheet(std::vector<RecordRow>{row});
  EXPECT_EQ(sheet.Headers, (std::vector<std::string>{"ЛИНИЯ", "ДАТА", "ВРЕМЯ", "ДЛИННА", "ВН. НОМЕР",
                                                       "НАБР. НОМЕР", "ОПР. НОМЕР"}));
  EXPECT_EQ(sheet.Widths, (std::vector<double>{7, 10, 10, 10, 13, 15, 14}));
  ASSERT_EQ(sheet.Rows.size(), 1u);
  EXPECT_EQ(sheet.Rows[0],
            (std::vector<std::string>{"K1", "05.01.2010", "10:00:00", "00:01:00", "007", "0123", "777"}));
}

TEST(SheetLayoutTest, ReportSheetTakesTheKeyHeaderAndEntries) {
  SheetLayout sheet = ReportSheet("CO", [](int n) { return "e" + std::to_string(n); }, kRows);
  EXPECT_EQ(sheet.Headers, (std::vector<std::string>{"CO", "e157", "e158", "e159", "e160", "e161", "e162"}));
  EXPECT_EQ(sheet.Widths, (std::vector<double>{7, 7, 15, 7, 15, 7, 15}));
  EXPECT_EQ(sheet.Rows, kRows);
}

TEST(SheetLayoutTest, FileNameGetsXlsxOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/report", "/tmp/report.xlsx"},      {"/tmp/report.xlsx", "/tmp/report.xlsx"},
      {"/tmp/REPORT.XLSX", "/tmp/REPORT.XLSX"}, {"/tmp/report.xls", "/tmp/report.xls.xlsx"},
      {"/tmp/a.b/report", "/tmp/a.b/report.xlsx"}};
  for (const auto& [chosen, expected] : cases) EXPECT_EQ(SpreadsheetFileName(chosen).string(), expected);
}

}  // namespace
}  // namespace vl::console
