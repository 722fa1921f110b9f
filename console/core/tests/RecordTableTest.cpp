#include "console/core/RecordTable.h"

#include <gtest/gtest.h>

#include "common/ConsoleField.h"

namespace vl::console {
namespace {

RecordRow Row(std::string line, std::string date, std::string time, int keep = 0) {
  RecordRow r;
  r.Line = std::move(line);
  r.Date = std::move(date);
  r.Time = std::move(time);
  r.Length = "00:00:30";
  r.KeepMark = keep;
  return r;
}

NewRecord Record(std::string line, std::string date, std::string time,
                 std::string extensions = "101", std::string mark = "0  ") {
  NewRecord r;
  r.LineName = std::move(line);
  r.RecordDate = date;
  r.RecordTime = time;
  r.RecordLength = "00:00:30";
  r.Extensions = std::move(extensions);
  r.Mark = std::move(mark);
  r.StartKey = date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2) + "," +
               time.substr(0, 2) + time.substr(3, 2) + time.substr(6, 2);
  return r;
}

QueryForm OpenForm() {
  QueryForm f;
  f.UseFrom = f.UseTo = false;
  return f;
}

// A table showing rows (newest first) of a query with form.
RecordTable Shown(std::vector<RecordRow> rows, const QueryForm& form = OpenForm()) {
  RecordTable t;
  t.BeginQuery(form);
  t.QuerySent(form);
  t.ShowResult(std::move(rows));
  return t;
}

std::string Lines(const RecordTable& t) {
  std::string s;
  for (const auto& r : t.Rows()) s += r.Line;
  return s;
}

TEST(NewRecordPush, FieldsPrepared) {
  std::string bytes = PackField("KORVID_QC100001", 30) + PackField("21", 2) +
                      PackField("\xCE\xF4\xE8\xF1", 30) + PackField("07.03.2024 09 05 01", 30) +
                      PackField("00 02 10", 10) + PackField("5550001", 35) +
                      PackField("101,102", 100) + PackField("", 30) + PackField("2", 3);
  std::optional<NewRecord> r = ParseNewRecordPush(bytes);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Line, "21");
  EXPECT_EQ(r->LineName, "Офис");
  EXPECT_EQ(r->RecordDate, "07.03.2024");
  EXPECT_EQ(r->RecordTime, "09:05:01");
  EXPECT_EQ(r->RecordLength, "00:02:10");
  EXPECT_EQ(r->StartKey, "20240307,090501");
  EXPECT_EQ(r->Mark, "2");
  EXPECT_FALSE(ParseNewRecordPush(bytes.substr(1)));
}

TEST(NewRecord, AcceptedByQuery) {
  QueryForm bounded;
  bounded.FromDate = "01.03.2024";
  bounded.FromTime = "8:00:00";
  bounded.ToDate = "07.03.2024";
  bounded.ToTime = "23:59:59";
  QueryForm byExt = OpenForm();
  byExt.UseExtensions = true;
  byExt.Extensions = "102; 200-205";
  QueryForm byLines = OpenForm();
  byLines.UseLines = true;
  byLines.Lines = "Trunk1, Trunk2";
  QueryForm byNumbers = OpenForm();
  byNumbers.UseNumbers = true;
  byNumbers.Numbers = "5550001";
  QueryForm huge = OpenForm();
  huge.UseExtensions = true;
  huge.Extensions = "1-2000000000";

  struct Case {
    const char* name;
    QueryForm form;
    NewRecord record;
    std::optional<int> mark;
  } cases[] = {
      {"inside the period", bounded, Record("A", "07.03.2024", "10:00:00"), 0},
      {"start of the period", bounded, Record("A", "01.03.2024", "08:00:00"), 0},
      {"before the period", bounded, Record("A", "01.03.2024", "07:59:59"), std::nullopt},
      {"after the period", bounded, Record("A", "08.03.2024", "00:00:00"), std::nullopt},
      {"open bounds take old dates", OpenForm(), Record("A", "02.01.1899", "00:00:00"), 0},
      {"open bounds end in 2099", OpenForm(), Record("A", "01.01.2100", "00:00:00"), std::nullopt},
      {"any extension with mark 0", byExt, Record("A", "01.01.2024", "10:00:00", "101,203"), 0},
      {"empty extensions dropped", byExt, Record("A", "01.01.2024", "10:00:00", ""), std::nullopt},
      {"mark 1 tests the first", byExt,
       Record("A", "01.01.2024", "10:00:00", "101,102", "1"), std::nullopt},
      {"mark 2 tests the second", byExt, Record("A", "01.01.2024", "10:00:00", "101,102", "2"), 2},
      {"mark past the list", byExt,
       Record("A", "01.01.2024", "10:00:00", "102", "3"), std::nullopt},
      {"mark not a number", OpenForm(),
       Record("A", "01.01.2024", "10:00:00", "102", "x"), std::nullopt},
      {"line in the list", byLines, Record("Trunk2", "01.01.2024", "10:00:00"), 0},
      {"line not in the list", byLines, Record("Trunk3", "01.01.2024", "10:00:00"), std::nullopt},
      {"number filter", byNumbers, Record("A", "01.01.2024", "10:00:00"), std::nullopt},
      {"huge typed range matched by bounds", huge,
       Record("A", "01.01.2024", "10:00:00", "1500000000"), 0},
  };
  for (const auto& c : cases) {
    ActiveQuery q;
    q.Store(c.form);
    EXPECT_EQ(AcceptNewRecord(q, c.record), c.mark) << c.name;
  }
  NewRecord withNumber = Record("A", "01.01.2024", "10:00:00");
  withNumber.Number = "5550001";
  ActiveQuery q;
  q.Store(byNumbers);
  EXPECT_EQ(AcceptNewRecord(q, withNumber), 0);
}

TEST(RecordTable, NewRecordOnlyWhileResultShownAndNoQueryRuns) {
  NewRecord rec = Record("N", "05.05.2024", "12:00:00");
  RecordTable fresh;
  EXPECT_FALSE(fresh.AddRecord(rec)) << "before any result";

  RecordTable t = Shown({Row("A", "05.05.2024", "11:00:00")});
  t.BeginQuery(OpenForm());
  EXPECT_FALSE(t.AddRecord(rec)) << "while a query runs";
  t.QueryNotSent();
  t.ShowReport();
  EXPECT_FALSE(t.AddRecord(rec)) << "while a report is shown";
  EXPECT_EQ(t.RowCount(), 1u);

  RecordTable shown = Shown({Row("A", "05.05.2024", "11:00:00")});
  EXPECT_EQ(shown.AddRecord(rec), 0u);
  EXPECT_EQ(shown.Rows()[0].Comment, "");
  EXPECT_EQ(shown.Rows()[0].KeepMark, 0);
}

TEST(RecordTable, NewRecordWithoutSortKeysGoesBeforeFirstNotLaterRow) {
  RecordTable t = Shown({Row("A", "05.05.2024", "12:00:00"), Row("B", "05.05.2024", "10:00:00"),
                         Row("C", "04.05.2024", "23:00:00")});
  EXPECT_EQ(t.AddRecord(Record("N", "05.05.2024", "13:00:00")), 0u);
  EXPECT_EQ(t.AddRecord(Record("M", "05.05.2024", "11:00:00", "102")), 2u);
  EXPECT_EQ(Lines(t), "NAMBC");
  // Older than every row: not added.
  EXPECT_FALSE(t.AddRecord(Record("O", "01.05.2024", "00:00:00")));

  RecordTable empty = Shown({});
  EXPECT_EQ(empty.AddRecord(Record("N", "05.05.2024", "13:00:00", "", "7")), 0u);
  EXPECT_EQ(empty.Rows()[0].TransferMark, 7);
}

TEST(RecordTable, DuplicateCheckedInFirstSixRows) {
  std::vector<RecordRow> rows;
  for (int i = 0; i < 8; ++i) {
    RecordRow r = Row("L" + std::to_string(i), "05.05.2024", "12:00:0" + std::to_string(9 - i));
    r.Extensions = "101";
    rows.push_back(r);
  }
  RecordTable t = Shown(rows);
  EXPECT_FALSE(t.AddRecord(Record("L5", "05.05.2024", "12:00:04")));
  EXPECT_EQ(t.AddRecord(Record("L6", "05.05.2024", "12:00:03")), 6u);
  EXPECT_EQ(t.RowCount(), 9u);
}

TEST(RecordTable, NewRecordInSortOrder) {
  RecordTable t = Shown({Row("B", "02.01.2010", "10:00:00"), Row("A", "31.12.2009", "10:00:00"),
                         Row("C", "02.01.2010", "09:00:00"), Row("A", "02.01.2010", "08:00:00")});
  t.ClickHeader(kColumnLine, false);
  t.ClickHeader(kColumnDate, true);
  t.ClickHeader(kColumnDate, true);  // date descending within lines
  EXPECT_EQ(Lines(t), "AABC");
  EXPECT_EQ(t.Rows()[0].Date, "02.01.2010");
  std::optional<std::size_t> at = t.AddRecord(Record("A", "01.01.2010", "12:00:00"));
  EXPECT_EQ(at, 1u);
  // Equal to rows in every key: before the first of them.
  at = t.AddRecord(Record("B", "02.01.2010", "23:00:00"));
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(t.Rows()[3].Time, "23:00:00");
  EXPECT_EQ(t.AddRecord(Record("Z", "01.01.2000", "00:00:00")), 6u);
}

TEST(RecordTable, InsertShiftsSelection) {
  RecordTable t = Shown({Row("A", "05.05.2024", "12:00:00"), Row("B", "05.05.2024", "10:00:00")});
  t.SelectOnly(1);
  t.ToggleSelected(0);
  t.InsertRow(1, Row("X", "05.05.2024", "11:00:00"));
  EXPECT_EQ(t.Selected(), (std::vector<std::size_t>{2, 0}));
  EXPECT_TRUE(t.IsSelected(2));
  EXPECT_FALSE(t.IsSelected(1));
}

TEST(RecordTable, Selection) {
  std::vector<RecordRow> rows(10, Row("A", "05.05.2024", "12:00:00"));
  RecordTable t = Shown(rows);
  t.SelectOnly(3);
  t.ToggleSelected(5);
  t.ToggleSelected(3);  // Ctrl+click on a selected row removes it
  EXPECT_EQ(t.Selected(), (std::vector<std::size_t>{5}));
  t.ToggleSelected(7);
  t.ExtendSelection(2);  // Shift: from the row added last
  EXPECT_EQ(t.Selected(), (std::vector<std::size_t>{5, 7, 2, 3, 4, 6}));
  t.SelectAll();
  EXPECT_EQ(t.Selected().size(), 10u);
  t.SelectOnly(9);
  EXPECT_EQ(t.Selected(), (std::vector<std::size_t>{9}));
}

TEST(RecordTable, DeleteKeepsMarksWithTheirRows) {
  std::vector<RecordRow> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(Row(std::string(1, 'a' + i), "05.05.2024", "12:00:00", i % 2));
  RecordTable t = Shown(rows);
  t.SetPlayedRow(6);
  for (std::size_t r : {8u, 2u, 4u}) t.ToggleSelected(r);
  t.RemoveSelected();
  EXPECT_EQ(Lines(t), "abdfghj");
  for (const auto& r : t.Rows()) EXPECT_EQ(r.KeepMark, (r.Line[0] - 'a') % 2) << r.Line;
  EXPECT_TRUE(t.Selected().empty());
  EXPECT_EQ(t.PlayedRow(), 4u);  // row g followed its record

  t.SelectAll();
  t.RemoveSelected();
  EXPECT_EQ(t.RowCount(), 0u);
}

TEST(RecordTable, ListenedRowsByLineDateTime) {
  RecordTable t = Shown({Row("A", "05.05.2024", "12:00:00"), Row("B", "05.05.2024", "10:00:00")});
  t.MarkListened(1);
  t.ClickHeader(kColumnLine, false);
  t.ClickHeader(kColumnLine, false);  // descending: B first
  EXPECT_TRUE(t.IsListened(0));
  EXPECT_FALSE(t.IsListened(1));
  EXPECT_FALSE(t.PlayedRow());
}

TEST(RecordTable, NewQueryResetsKeysSelectionAndPlayedRow) {
  RecordTable t = Shown({Row("A", "05.05.2024", "12:00:00"), Row("B", "05.05.2024", "10:00:00")});
  t.ClickHeader(kColumnLine, false);
  t.ClickHeader(kColumnLine, false);
  t.SelectOnly(1);
  t.SetPlayedRow(1);
  std::string request = t.BeginQuery(OpenForm());
  EXPECT_EQ(request.substr(0, 1), "d");
  EXPECT_TRUE(t.SortKeys().empty());
  EXPECT_TRUE(t.Selected().empty());
  EXPECT_FALSE(t.PlayedRow());
  t.ShowResult({Row("A", "05.05.2024", "12:00:00")});
  t.ClickHeader(kColumnLine, false);
  EXPECT_EQ(t.SortKeys(), (std::vector<SortKey>{{kColumnLine, true}}));
}

TEST(RecordTable, MenuState) {
  RecordTable t = Shown({Row("A", "05.05.2024", "12:00:00", 1), Row("B", "05.05.2024", "10:00:00")});
  UserRights plain, admin{true, false, false}, deleter{false, true, false};
  t.SelectOnly(0);
  RecordsMenuState m = t.MenuState(plain, 0);
  EXPECT_TRUE(m.Listen && m.Save && m.Find && m.Export && m.KeepChecked);
  EXPECT_FALSE(m.Delete || m.Keep);
  m = t.MenuState(admin, 0);
  EXPECT_TRUE(m.Delete && m.Keep);
  t.ToggleSelected(1);
  m = t.MenuState(deleter, 1);
  EXPECT_TRUE(m.Save && m.Delete);
  EXPECT_FALSE(m.Listen || m.Keep);

  RecordTable empty = Shown({});
  m = empty.MenuState(admin, std::nullopt);
  EXPECT_FALSE(m.Find || m.Export || m.Save || m.Listen);
  t.ShowReport();
  EXPECT_TRUE(t.MenuState(admin, 0).ReportOnly);
}

}  // namespace
}  // namespace vl::console
