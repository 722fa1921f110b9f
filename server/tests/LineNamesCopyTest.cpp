// The line-name copy into Channels, run through the SQLite ODBC driver with a database
// attached as dbo.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "server/LineNamesCopy.h"
#include "tests/support/TempDir.h"

namespace vl::server {
namespace {

class LineNamesCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = (dir_ / "main.db").string();
    dbo_ = (dir_ / "dbo.db").string();
    Exec("CREATE TABLE Channels (IDC INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"
         "INSERT INTO Channels (Name) VALUES ('Known');");
  }
  void Exec(const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbo_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  OdbcTarget Target() const {
    return {"Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=" + main_ + ";",
            {"ATTACH DATABASE '" + dbo_ + "' AS dbo"}};
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    sqlite3_open(dbo_.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT IDC, Name FROM Channels ORDER BY IDC", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
      out.push_back(std::to_string(sqlite3_column_int(s, 0)) + ":" +
                    reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }
  test::TempDir dir_;
  std::string main_, dbo_;
};

TEST_F(LineNamesCopyTest, NewNamesAreInsertedOnceAndKnownOnesLeftAlone) {
  // CP1251 "Линия" arrives as the console sent it and is stored as text.
  std::vector<std::string> names = {"Office", "Known", "\xCB\xE8\xED\xE8\xFF", "Office", "it's; DROP"};
  EXPECT_TRUE(CopyLineNamesToChannels(Target(), names));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:Known", "2:Office", "3:Линия", "4:it's; DROP"}));
  EXPECT_TRUE(CopyLineNamesToChannels(Target(), names));
  EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(LineNamesCopyTest, MissingTableOrDatabaseEndsTheCopy) {
  Exec("DROP TABLE Channels;");
  EXPECT_FALSE(CopyLineNamesToChannels(Target(), {"Office"}));
  OdbcTarget bad = Target();
  bad.setupStatements = {"ATTACH DATABASE '/nonexistent/x.db' AS dbo"};
  EXPECT_FALSE(CopyLineNamesToChannels(bad, {"Office"}));
}

}  // namespace
}  // namespace vl::server
