#include "server/RecordQuery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/ConsoleField.h"
#include "server/tests/CallsFixture.h"

namespace vl::server {
namespace {

using test::Call;
using ::testing::ElementsAre;

QueryRecordsFields Fields(std::string dateFrom, std::string timeFrom, std::string dateTo, std::string timeTo) {
  QueryRecordsFields f;
  f.DateFrom = std::move(dateFrom);
  f.TimeFrom = std::move(timeFrom);
  f.DateTo = std::move(dateTo);
  f.TimeTo = std::move(timeTo);
  f.UseLineFilter = f.UseExtensionFilter = f.UseNumberFilter = "0";
  return f;
}

RecordVisibility Everyone() { return RecordVisibility{true, {}}; }

// Every write of a stream, one per field, as the console would receive it.
class Collect : public FieldConnection {
 public:
  void ReadExact(char*, std::size_t) override { throw ConnectionError("none"); }
  void WriteAll(const char* b, std::size_t n) override { writes.emplace_back(b, n); }
  std::vector<std::string> writes;
};

// The rows of a database-mode stream, read the way the console reads it: 10-byte fields
// up to "y", the count of full blocks, the blocks, the remainder and its block.
std::vector<std::string> ParseStream(const std::vector<std::string>& writes, std::vector<int>* progress) {
  std::vector<std::string> rows;
  std::size_t i = 0;
  auto next = [&](std::size_t width) {
    EXPECT_LT(i, writes.size());
    if (i >= writes.size()) return std::string();
    EXPECT_EQ(writes[i].size(), width) << "field " << i;
    return UnpackField(writes[i++]);
  };
  for (std::string f = next(kStreamFieldWidth); !f.empty() && f[0] != 'y'; f = next(kStreamFieldWidth))
    if (progress) progress->push_back(std::stoi(f));
  auto block = [&](std::size_t count) {
    std::string b = next(kResultBlockWidth);
    EXPECT_EQ(b.size(), count * kResultRowWidth);
    for (std::size_t r = 0; r < count && (r + 1) * kResultRowWidth <= b.size(); ++r)
      rows.push_back(b.substr(r * kResultRowWidth, kResultRowWidth));
  };
  const std::size_t full = std::stoul(next(kStreamFieldWidth));
  for (std::size_t b = 0; b < full; ++b) block(kRowsPerBlock);
  const std::size_t rest = std::stoul(next(kStreamFieldWidth));
  if (rest) block(rest);
  EXPECT_EQ(i, writes.size()) << "bytes after the last block";
  return rows;
}

class QueryDb : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreateCallsTable(dir.Path().string());
    db = OpenRecordsDb(dir.Path().string());
    ASSERT_TRUE(db);
  }
  void Add(const CallRow& r) { test::InsertCall(db.get(), r); }
  // The rows' date, time, line and extension columns, and the progress written.
  std::vector<std::string> Run(const QueryRecordsFields& f, const RecordVisibility& v, std::vector<int>* progress = nullptr) {
    std::optional<QueryPeriod> period = FormQueryPeriod(f);
    EXPECT_TRUE(period);
    QueryFilters filters = FormQueryFilters(f);
    Collect out;
    EXPECT_TRUE(StreamCallsQuery(db.get(), *period, filters, v, out));
    std::vector<std::string> rows = ParseStream(out.writes, progress);
    std::vector<std::string> columns;
    for (const std::string& r : rows) {
      std::string ext = r.substr(85, 50);
      ext.erase(ext.find_last_not_of(' ') + 1);
      columns.push_back(r.substr(0, 19) + "|" + r.substr(20, 2) + "|" + r.substr(40, 8) + "|" + ext);
    }
    return columns;
  }
  vl::test::TempDir dir;
  RecordsDb db;
};

TEST_F(QueryDb, PeriodIsOneStretchAcrossMidnightNewestFirstWithProgress) {
  Add(Call("K1", "20240301", "21:59:59", "101"));
  Add(Call("K1", "20240301", "22:00:00", "101"));
  Add(Call("K1", "20240302", "06:00:00", "101"));
  Add(Call("K1", "20240302", "06:00:01", "101"));
  Add(Call("K1", "20240303", "01:00:00", "101"));
  std::vector<int> progress;
  EXPECT_THAT(Run(Fields("01.03.2024", "22:00:00", "02.03.2024", "06:00:00"), Everyone(), &progress),
              ElementsAre("02.03.2024 06:00:00|K1|00:01:00|101", "01.03.2024 22:00:00|K1|00:01:00|101"));
  EXPECT_THAT(progress, ElementsAre(50, 100));
  EXPECT_TRUE(Run(Fields("02.03.2024", "07:00:00", "02.03.2024", "06:00:00"), Everyone()).empty());
}

TEST_F(QueryDb, ThreeRowsGiveThirds) {
  for (const char* t : {"10:00:00", "11:00:00", "12:00:00"}) Add(Call("K1", "20240301", t, "101"));
  std::vector<int> progress;
  Run(Fields("01.03.2024", "00:00:00", "01.03.2024", "23:59:59"), Everyone(), &progress);
  EXPECT_THAT(progress, ElementsAre(33, 66, 100));
}

TEST_F(QueryDb, PartsOfATransferredCallJoinAtTheFirstPart) {
  Add(Call("K1", "20240301", "10:00:00", "101", 0, "00:01:00"));
  Add(Call("K2", "20240301", "10:00:30", "300", 1));
  Add(Call("K1", "20240301", "10:01:00", "102", 2, "00:02:30"));
  Add(Call("K1", "20240301", "10:05:00", "103", 2, "00:00:10"));
  EXPECT_THAT(Run(Fields("01.03.2024", "00:00:00", "01.03.2024", "23:59:59"), Everyone()),
              ElementsAre("01.03.2024 10:00:30|K2|00:01:00|300", "01.03.2024 10:00:00|K1|00:03:40|101,102,103"));
  // A period that begins between the parts shows the later parts nowhere.
  EXPECT_THAT(Run(Fields("01.03.2024", "10:00:01", "01.03.2024", "23:59:59"), Everyone()),
              ElementsAre("01.03.2024 10:00:30|K2|00:01:00|300"));
}

TEST_F(QueryDb, FiltersAndVisibility) {
  Add(Call("K1", "20240301", "10:00:00", "101"));
  Add(Call("K1", "20240301", "10:10:00", "101,105"));
  Add(Call("K2", "20240301", "10:20:00", "200", 0, "00:01:00", "555"));
  Add(Call("K2", "20240301", "10:30:00", "", 0, "00:01:00", "incoming", "777"));
  Add(Call("K3", "20240301", "10:40:00", "104", 0));
  Add(Call("K3", "20240301", "10:41:00", "201", 2));
  auto day = Fields("01.03.2024", "00:00:00", "01.03.2024", "23:59:59");

  auto ext = day;
  ext.UseExtensionFilter = "1";
  ext.ExtensionList = "101-103";
  EXPECT_THAT(Run(ext, Everyone()), ElementsAre("01.03.2024 10:00:00|K1|00:01:00|101"));
  ext.ExtensionList = "201";
  EXPECT_THAT(Run(ext, Everyone()), ElementsAre("01.03.2024 10:40:00|K3|00:02:00|104,201"));

  auto numbers = day;
  numbers.UseNumberFilter = "1";
  numbers.NumberList = "777;555";
  EXPECT_EQ(Run(numbers, Everyone()).size(), 2u);

  auto lines = day;
  lines.UseLineFilter = "1";
  EXPECT_TRUE(Run(lines, Everyone()).empty());
  lines.LineList = "K2";
  EXPECT_EQ(Run(lines, Everyone()).size(), 2u);

  std::vector<UserData> users(2);
  users[0].UserName = "admin";
  users[0].AllowedLines = "999";
  users[1].UserName = "op";
  users[1].AllowedLines = "200;201";
  EXPECT_EQ(Run(day, VisibilityOf(users, "admin")).size(), 5u);
  EXPECT_THAT(Run(day, VisibilityOf(users, "op")),
              ElementsAre("01.03.2024 10:40:00|K3|00:02:00|104,201", "01.03.2024 10:20:00|K2|00:01:00|200"));
  EXPECT_TRUE(Run(day, VisibilityOf(users, "nobody")).empty());
}

// Without an extension test SQLite counts the result before the rows are read; the query
// fails unless the rows written match that count, whatever IEXT holds and the lists drop.
TEST_F(QueryDb, CountWithoutAnExtensionTestMatchesTheRows) {
  const std::string line = Utf8ToCp1251("Линия");
  Add(Call("K1", "20240301", "10:00:00", "101"));
  Add(Call(line, "20240301", "10:01:00", "102", 1, "00:01:00", "555"));
  Add(Call("K1", "20240301", "10:02:00", "103", 2));  // joins the call of 10:00:00
  int minute = 3;
  for (const char* iext : {"NULL", "'x'", "3", "-1", "1.5"}) {
    const std::string sql = "INSERT INTO calls VALUES ('K2', '20240301', '10:0" + std::to_string(minute++) +
                            ":00', '00:01:00', '104', " + iext + ", 'incoming', '', ' ', 0)";
    ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  auto day = Fields("01.03.2024", "00:00:00", "01.03.2024", "23:59:59");
  auto lines = [&](std::string list) {
    auto f = day;
    f.UseLineFilter = "1";
    f.LineList = std::move(list);
    return f;
  };
  auto numbers = day;
  numbers.UseNumberFilter = "1";
  numbers.NumberList = "555";
  // NULL and text count as 0 and 1.5 as 1, as the rows are read; 3 and -1 are no rows.
  const struct {
    QueryRecordsFields fields;
    std::size_t rows;
  } cases[] = {{day, 5}, {lines(line), 1}, {lines("K2"), 3}, {lines("K1"), 1}, {lines(""), 0}, {numbers, 1}};
  for (const auto& c : cases) {
    std::vector<int> progress;
    EXPECT_EQ(Run(c.fields, Everyone(), &progress).size(), c.rows) << c.fields.LineList;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
  }
}

TEST(QueryFields, PeriodPiecesMustBeNumbers) {
  auto f = Fields("01.03.2024", "22:00:00", "02.03.2024", "06:00:00");
  std::optional<QueryPeriod> p = FormQueryPeriod(f);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->DateFrom, "20240301");
  EXPECT_EQ(p->TimeTo, "06:00:00");
  EXPECT_EQ(p->TimeFromNumber, 220000);
  f.TimeTo = "06:0x:00";
  EXPECT_FALSE(FormQueryPeriod(f));
  f.TimeTo = "06";
  EXPECT_FALSE(FormQueryPeriod(f));
}

TEST(QueryRows, RowColumnsAreCutAndPadded) {
  CallRow r = Call("A very long line name indeed", "20241231", "23:59:58", "101", 1, "00:00:05", "12345");
  r.NotAutoDel = 1;
  std::string row = EncodeResultRow(r);
  ASSERT_EQ(row.size(), kResultRowWidth);
  EXPECT_EQ(row.substr(0, 20), "31.12.2024 23:59:58 ");
  EXPECT_EQ(row.substr(20, 20), "A very long line nam");
  EXPECT_EQ(row.substr(185), "11");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(ParseClockSeconds("1:02:03"), 3723);
  EXPECT_FALSE(ParseClockSeconds("00:61:00"));
  EXPECT_FALSE(ParseClockSeconds("bad"));
}

// Rows go out in blocks of 100 as they are read; the count before them is right whatever
// the filters drop and the joins fold, and an empty result is "y", 0, 0.
TEST_F(QueryDb, StreamsBlocksOfHundredAndTheRemainder) {
  auto day = Fields("01.03.2024", "00:00:00", "01.03.2024", "23:59:59");
  std::size_t added = 0;
  auto addUpTo = [&](std::size_t rows) {
    for (; added < rows; ++added) {
      char time[64];
      std::snprintf(time, sizeof time, "%02zu:%02zu:%02zu", added / 3600, added / 60 % 60, added % 60);
      // Every third row a further part of the one before: folded into it, not a row.
      Add(Call("K1", "20240301", time, std::to_string(100 + added % 7), added % 3 == 2 ? 2 : 0));
    }
  };
  for (std::size_t rows : {0u, 150u, 300u, 301u, 450u}) {
    addUpTo(rows);
    std::vector<std::string> got = Run(day, Everyone());
    EXPECT_EQ(got.size(), rows - rows / 3) << rows;
    if (!got.empty()) {
      std::size_t newest = rows - 1;  // the newest row that is not a further part
      if (newest % 3 == 2) --newest;
      char time[64];
      std::snprintf(time, sizeof time, "%02zu:%02zu:%02zu", newest / 3600, newest / 60 % 60, newest % 60);
      EXPECT_EQ(got.front().substr(0, 19), std::string("01.03.2024 ") + time) << rows;
    }
  }
  // The same with an extension test, which the first pass decides on the joined parts too.
  auto ext = day;
  ext.UseExtensionFilter = "1";
  ext.ExtensionList = "102";
  std::size_t expected = 0;
  for (std::size_t r = 0; r + 2 < added; r += 3) {
    // r and r+1 are rows of their own, r+2 joins r+1.
    expected += (100 + r % 7 == 102) + ((100 + (r + 1) % 7 == 102) || (100 + (r + 2) % 7 == 102));
  }
  EXPECT_EQ(Run(ext, Everyone()).size(), expected);
}

}  // namespace
}  // namespace vl::server
