#include "console/core/QueryResultReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace vl::console {
namespace {

std::string Pad(std::string text, std::size_t width, char fill = ' ') {
  text.resize(width, fill);
  return text;
}
std::string Field(const std::string& text, std::size_t width) { return Pad(text, width, '\0'); }

// A database-mode row, blank-padded by position: DateTime 20, CO 20, LENGTH 10, NUMBER 35,
// EXT 50, CALLERID 30, COMMENT 20, NOTAUTODEL 1, IEXT 1.
std::string DbRow(const std::string& dateTime, const std::string& co, const std::string& keep = "0",
                  const std::string& comment = "") {
  return Pad(dateTime, 20) + Pad(co, 20) + Pad("00:01:05", 10) + Pad("incoming", 35) +
         Pad("101,102", 50) + Pad("5551234", 30) + Pad(comment, 20) + keep + "0";
}

std::string Block(const std::vector<std::string>& rows) {
  std::string b;
  for (const auto& r : rows) b += r;
  return Pad(b, kResultBlockSize, '\0');
}

std::string DbRowAt(int i) {
  char t[32];
  std::snprintf(t, sizeof t, "01.02.2024 %02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
  return DbRow(t, "L" + std::to_string(i));
}

// A database result of n rows with the given progress fields before it.
std::string DbResult(int n, const std::vector<std::string>& progress = {}) {
  std::string s = Field("y", 2);
  for (const auto& p : progress) s += Field(p, 10);
  s += Field("y", 10) + Field(std::to_string(n / 100), 10);
  int row = 0;
  for (int b = 0; b < n / 100; ++b) {
    std::vector<std::string> rows;
    for (int k = 0; k < 100; ++k) rows.push_back(DbRowAt(row++));
    s += Block(rows);
  }
  s += Field(std::to_string(n % 100), 10);
  if (n % 100) {
    std::vector<std::string> rows;
    while (row < n) rows.push_back(DbRowAt(row++));
    s += Block(rows);
  }
  return s;
}

std::string ScanRow(const std::string& dateTime, const std::string& co, const std::string& keep,
                    const std::string& iext) {
  return Field(dateTime, 30) + Field(co, 30) + Field("00:00:10", 10) + Field("777", 35) +
         Field("201", 100) + Field("", 30) + Field("note", 100) + Field(keep, 1) + Field(iext, 2);
}

TEST(QueryResultReader, DatabaseResultOfTwoBlocksAndRemainder) {
  std::string bytes = DbResult(250, {"10", "55"});
  // Any split of the stream gives the same rows.
  for (std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{7}, std::size_t{18999}}) {
    QueryResultReader reader;
    std::vector<int> progress;
    bool done = false;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      QueryResultProgress p = reader.Feed(std::string_view(bytes).substr(at, piece));
      if (p.Progress) progress.push_back(*p.Progress);
      done |= p.ProgressDone;
    }
    ASSERT_EQ(reader.GetState(), QueryResultReader::State::Complete) << piece;
    EXPECT_TRUE(reader.DatabaseMode());
    EXPECT_TRUE(done);
    EXPECT_EQ(progress.back(), 100);
    if (piece == 1) {
      EXPECT_EQ(progress, (std::vector<int>{10, 55, 100}));
    }
    EXPECT_EQ(reader.RowCount(), 250);
    std::vector<RecordRow> rows = reader.TakeRows();
    ASSERT_EQ(rows.size(), 250u);
    EXPECT_EQ(rows[0].Line, "L0");
    EXPECT_EQ(rows[249].Line, "L249");
    EXPECT_EQ(rows[249].Time, "00:04:09");
  }
}

TEST(QueryResultReader, DatabaseRowIsCutByPosition) {
  std::string row = DbRow("31.12.2023 23:59:58", "\xC2\xF5\xEE\xE4 1", "1", "call back");
  ASSERT_EQ(row.size(), kResultRowSize);
  QueryResultReader reader;
  reader.Feed(Field("y", 2) + Field("y", 10) + Field("0", 10) + Field("1", 10) + Block({row}));
  ASSERT_EQ(reader.GetState(), QueryResultReader::State::Complete);
  std::vector<RecordRow> rows = reader.TakeRows();
  ASSERT_EQ(rows.size(), 1u);
  RecordRow expected{"Вход 1", "31.12.2023", "23:59:58", "00:01:05", "101,102",
                     "incoming", "5551234", "call back", 0, 1};
  EXPECT_EQ(rows[0], expected);
}

TEST(QueryResultReader, EmptyDatabaseResult) {
  QueryResultReader reader;
  reader.Feed(Field("y", 2) + Field("y", 10) + Field("0", 10) + Field("0", 10) + "trailing");
  EXPECT_EQ(reader.GetState(), QueryResultReader::State::Complete);
  EXPECT_EQ(reader.RowCount(), 0);
  EXPECT_TRUE(reader.TakeRows().empty());
}

TEST(QueryResultReader, CaptionEveryHundredBlocks) {
  std::string bytes = DbResult(20100);
  QueryResultReader reader;
  std::vector<std::int64_t> captions;
  for (std::size_t at = 0; at < bytes.size(); at += 19000) {
    QueryResultProgress p = reader.Feed(std::string_view(bytes).substr(at, 19000));
    if (p.CaptionCount) {
      EXPECT_FALSE(p.CaptionRunning);
      captions.push_back(*p.CaptionCount);
    }
  }
  EXPECT_EQ(captions, (std::vector<std::int64_t>{10000, 20000}));
  EXPECT_EQ(reader.RowCount(), 20100);
}

TEST(QueryResultReader, BadInputFailsAndKeepsRowsSoFar) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"progress not a number", Field("y", 2) + Field("half", 10)},
      {"block count not a number", Field("y", 2) + Field("y", 10) + Field("x", 10)},
      {"negative block count", Field("y", 2) + Field("y", 10) + Field("-1", 10)},
      {"remainder above a block", Field("y", 2) + Field("y", 10) + Field("0", 10) + Field("101", 10)},
      {"scan count not a number", Field("n", 2) + Field("yes", 10) + Field("many", 10)},
  };
  for (const auto& c : cases) {
    QueryResultReader reader;
    reader.Feed(c.bytes);
    EXPECT_EQ(reader.GetState(), QueryResultReader::State::Failed) << c.name;
  }

  // The connection breaks in the middle of the second block.
  std::string bytes = DbResult(250);
  QueryResultReader reader;
  reader.Feed(std::string_view(bytes).substr(0, 2 + 20 + 19000 + 500));
  EXPECT_EQ(reader.GetState(), QueryResultReader::State::Reading);
  reader.EndOfStream();
  EXPECT_EQ(reader.GetState(), QueryResultReader::State::Failed);
  EXPECT_EQ(reader.TakeRows().size(), 100u);
}

TEST(QueryResultReader, FileScanRowsNewestFirst) {
  std::string bytes = Field("n", 2) + Field("yes", 10) + Field("3", 10) +
                      ScanRow("05.03.2024 10:00:00", "A", "1", "2") +
                      ScanRow("05.03.2024 12:00:00", "B", "0", "") +
                      ScanRow("not a time", "X", "N", "x") + Field("yes", 10) + Field("2", 10) +
                      ScanRow("05.03.2024 11:00:00", "C", "", "0") +
                      ScanRow("05.03.2024 12:00:00", "D", "", "0") + Field("no", 10);
  QueryResultReader reader;
  for (char c : bytes) reader.Feed(std::string_view(&c, 1));
  ASSERT_EQ(reader.GetState(), QueryResultReader::State::Complete);
  EXPECT_FALSE(reader.DatabaseMode());
  EXPECT_EQ(reader.RowCount(), 5);
  std::vector<RecordRow> rows = reader.TakeRows();
  std::string order;
  for (const auto& r : rows) order += r.Line;
  EXPECT_EQ(order, "BDCAX");  // equal starts keep arrival order; unreadable start last
  EXPECT_EQ(rows[3].KeepMark, 1);
  EXPECT_EQ(rows[3].TransferMark, 2);
  EXPECT_EQ(rows[3].Date, "05.03.2024");
  EXPECT_EQ(rows[3].Comment, "note");
  EXPECT_EQ(rows[0].KeepMark, 0);
}

TEST(QueryResultReader, FileScanCaptionAtHundreds) {
  std::string bytes = Field("n", 2);
  for (int batch = 0; batch < 12; ++batch) {
    bytes += Field("yes", 10) + Field("30", 10);
    for (int i = 0; i < 30; ++i) bytes += ScanRow("05.03.2024 10:00:00", "A", "0", "0");
  }
  bytes += Field("no", 10);
  QueryResultReader reader;
  std::vector<std::int64_t> captions;
  std::size_t batchSize = 20 + 30 * 338;
  for (std::size_t at = 0; at < bytes.size(); at += batchSize) {
    QueryResultProgress p = reader.Feed(std::string_view(bytes).substr(at, batchSize));
    if (p.CaptionCount) {
      EXPECT_TRUE(p.CaptionRunning);
      captions.push_back(*p.CaptionCount);
    }
  }
  EXPECT_EQ(captions, (std::vector<std::int64_t>{300}));
  EXPECT_EQ(reader.RowCount(), 360);
}

TEST(QueryResultReader, DamagedStreamsEndCleanly) {
  const std::string streams[] = {
      DbResult(150, {"50"}),
      Field("n", 2) + Field("yes", 10) + Field("2", 10) + ScanRow("05.03.2024 10:00:00", "A", "1", "2") +
          ScanRow("05.03.2024 11:00:00", "B", "0", "1") + Field("no", 10)};
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = streams[round % 2];
    for (int k = 0; k < 4; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    bytes.resize(rng() % (bytes.size() + 1));
    QueryResultReader reader;
    reader.Feed(bytes);
    reader.EndOfStream();
    EXPECT_NE(reader.GetState(), QueryResultReader::State::Reading);
    EXPECT_LE(reader.TakeRows().size(), 200u);
  }
}

}  // namespace
}  // namespace vl::console
