#include "server/LanguageDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/platform/Cp1251.h"
#include "tests/support/InstallRoot.h"

namespace vl::server {
namespace {

void Exec(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(LanguageDb, ShippedTableLoadsAsTwoLanguages) {
  test::InstallRoot root;
  std::string path = (root.ManagerDir() / "Language.db").string();
  ASSERT_EQ(CreateLanguageDb(path), "");
  auto t = LoadLanguageTable(path);
  ASSERT_EQ(t.LanguageNames.size(), 2u);
  EXPECT_EQ(t.LanguageNames[0], Utf8ToCp1251("Русский"));
  EXPECT_EQ(t.LanguageNames[1], "English");
  ASSERT_EQ(t.AllLanguageTexts.size(), 336u);
  EXPECT_EQ(t.AllLanguageTexts[0], Utf8ToCp1251("ПО для"));
  EXPECT_EQ(t.AllLanguageTexts[1], "Software for");
  EXPECT_EQ(Cp1251ToUtf8(t.AllLanguageTexts[2 * 80]), "ОК");
  EXPECT_EQ(Cp1251ToUtf8(t.AllLanguageTexts[2 * 109]), "телефонных        разговоров");
  for (std::size_t i = 0; i < kLanguageTextCount; ++i) {
    for (int k = 0; k < 2; ++k) {
      const std::string& text = t.AllLanguageTexts[2 * i + k];
      EXPECT_FALSE(text.empty());
      EXPECT_LE(text.size(), 90u) << text;  // fits the reply's field
      // Every character has its CP1251 byte.
      auto shipped = k == 0 ? ShippedLanguageTexts()[i].russian : ShippedLanguageTexts()[i].english;
      EXPECT_EQ(Cp1251ToUtf8(text), shipped);
    }
  }
}

TEST(LanguageDb, RowsComeInIndexOrderAndNewColumnsAreLanguages) {
  test::InstallRoot root;
  std::string path = (root.ManagerDir() / "Language.db").string();
  Exec(path,
       "CREATE TABLE TableLan (\"Index\" INTEGER, \"Русский\" TEXT, English TEXT, Deutsch TEXT);"
       "INSERT INTO TableLan VALUES (2, 'два', 'two', 'zwei');"
       "INSERT INTO TableLan VALUES (1, 'один', 'one', NULL);");
  auto t = LoadLanguageTable(path);
  EXPECT_EQ(t.LanguageNames, (std::vector<std::string>{Utf8ToCp1251("Русский"), "English", "Deutsch"}));
  EXPECT_EQ(t.AllLanguageTexts, (std::vector<std::string>{Utf8ToCp1251("один"), "one", "", Utf8ToCp1251("два"),
                                                          "two", "zwei"}));
}

TEST(LanguageDb, MissingFileGivesNothingAndIsNotCreated) {
  test::InstallRoot root;
  auto path = root.ManagerDir() / "Language.db";
  auto t = LoadLanguageTable(path.string());
  EXPECT_TRUE(t.LanguageNames.empty());
  EXPECT_TRUE(t.AllLanguageTexts.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace vl::server
