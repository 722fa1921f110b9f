#include "manager/CallDatabase.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/CallsSchema.h"
#include "tests/support/TempDir.h"
#include "manager/SqlServerCopy.h"
#include "manager/tests/ManagerFixture.h"

namespace vl {
namespace {

const CallRow kRow{"\xcb\xe8\xed\xe8\xff 1", "20261217", "10 30 05", "00 01 02", "201", 0, "5551234", "5550000"};

TEST(CallDatabase, RowHoldsTheValuesInColumnOrderAsUtf8) {
  test::TempDir dir;
  std::string path = RecordsDbPath(dir.Path().string());
  ASSERT_TRUE(CreateRecordsDatabase(path));
  SqliteDb db = OpenRecordsDatabase(path, false);
  ASSERT_TRUE(db);
  std::string error;
  bool found = true;
  ASSERT_TRUE(FindCallRow(db.get(), kRow, &found, &error)) << error;
  EXPECT_FALSE(found);
  ASSERT_TRUE(InsertCallRow(db.get(), kRow, &error)) << error;
  ASSERT_TRUE(FindCallRow(db.get(), kRow, &found, &error)) << error;
  EXPECT_TRUE(found);

  auto rows = test::ReadCalls(path);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].co, "Линия 1");
  EXPECT_EQ(rows[0].date, "20261217");
  EXPECT_EQ(rows[0].time, "10:30:05");
  EXPECT_EQ(rows[0].length, "00:01:02");
  EXPECT_EQ(rows[0].ext, "201");
  EXPECT_EQ(rows[0].iext, 0);
  EXPECT_EQ(rows[0].number, "5551234");
  EXPECT_EQ(rows[0].callerId, "5550000");
  EXPECT_EQ(rows[0].comment, " ");
  EXPECT_EQ(rows[0].notAutoDel, 0);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
}

TEST(CallDatabase, InsertWaitsForAnotherWriterInsteadOfLosingTheRow) {
  test::TempDir dir;
  std::string path = RecordsDbPath(dir.Path().string());
  ASSERT_TRUE(CreateRecordsDatabase(path));
  SqliteDb holder = OpenRecordsDatabase(path, false);
  ASSERT_EQ(sqlite3_exec(holder.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(holder.get(), "COMMIT", nullptr, nullptr, nullptr);
  });
  SqliteDb db = OpenRecordsDatabase(path, true);
  std::string error;
  EXPECT_TRUE(db && InsertCallRow(db.get(), kRow, &error)) << error;
  release.join();
  EXPECT_EQ(test::ReadCalls(path).size(), 1u);
}

TEST(CallDatabase, MissingFolderIsAReportedFailure) {
  std::string error;
  EXPECT_FALSE(OpenRecordsDatabase("/nonexistent/folder/Records.db", true, &error));
  EXPECT_FALSE(error.empty());
}

// The SQL Server copy, run through the SQLite ODBC driver with a database attached as dbo.
class SqlServerCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = (dir_ / "main.db").string();
    dbo_ = (dir_ / "dbo.db").string();
    SqliteDb db = OpenRecordsDatabase(dbo_, true);
    ASSERT_EQ(sqlite3_exec(db.get(),
                           "CREATE TABLE Channels (IDC INTEGER, Name TEXT);"
                           "CREATE TABLE Records (c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14,"
                           " c15, c16, c17, c18, c19, c20);"
                           "INSERT INTO Channels VALUES (7, 'Линия 1'), (9, 'Линия 1'), (11, 'Other');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  OdbcTarget Target() const {
    return {"Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=" + main_ + ";",
            {"ATTACH DATABASE '" + dbo_ + "' AS dbo"}};
  }
  std::vector<std::vector<std::string>> Records() {
    std::vector<std::vector<std::string>> out;
    SqliteDb db = OpenRecordsDatabase(dbo_, false);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT * FROM Records ORDER BY c1", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      out.emplace_back();
      for (int i = 0; i < 20; ++i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        out.back().push_back(t ? reinterpret_cast<const char*>(t) : "");
      }
    }
    sqlite3_finalize(s);
    return out;
  }
  test::TempDir dir_;
  std::string main_, dbo_;
};

TEST_F(SqlServerCopyTest, OneRecordsRowPerChannelOfTheLine) {
  std::string error;
  ASSERT_TRUE(CopyRowToSqlServer(Target(), kRow, &error)) << error;
  auto rows = Records();
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> expected = {"7", "17.12.2026 10:30:05", "62", "0", "1", "20261217\\Линия 1103005.wav",
                                       "0", "0", "0", "0", " ", "201", "Линия 1", "0", "0", "5551234", "5550000",
                                       "1", "0", "0"};
  EXPECT_EQ(rows[0], expected);
  expected[0] = "9";
  EXPECT_EQ(rows[1], expected);

  CallRow other = kRow;
  other.co = "Nobody";
  ASSERT_TRUE(CopyRowToSqlServer(Target(), other, &error)) << error;
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(SqlServerCopyTest, UnreachableServerIsAFailure) {
  std::string error;
  OdbcTarget bad = Target();
  bad.setupStatements = {"ATTACH DATABASE '/nonexistent/x.db' AS dbo"};
  EXPECT_FALSE(CopyRowToSqlServer(bad, kRow, &error));
  EXPECT_FALSE(error.empty());
}

TEST(SqlServerTarget, NamesSorvantaAndKeepsTheDateFormatStatementToItself) {
  OdbcTarget t = SqlServerTarget({"srv;x", false, "sa", "p}w"});
  EXPECT_NE(t.connectionString.find("Database=Sorvanta;"), std::string::npos);
  EXPECT_NE(t.connectionString.find("Server={srv;x};"), std::string::npos);
  EXPECT_NE(t.connectionString.find("PWD={p}}w};"), std::string::npos);
  EXPECT_EQ(t.setupStatements, std::vector<std::string>{"SET DATEFORMAT dmy"});
}

}  // namespace
}  // namespace vl
