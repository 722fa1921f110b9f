#include "common/SqlServerIni.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "tests/support/TempDir.h"

namespace vl {
namespace {

TEST(SqlServerIni, EncodesFourLinesWithCrLf) {
  SqlServerSettings s{"SRV\\SQLEXPRESS", true, "sa", "p=ss word"};
  EXPECT_EQ(EncodeSqlServerIni(s),
            "servername = SRV\\SQLEXPRESS\r\nwindows authorization = true\r\nuser = sa\r\n"
            "password = p=ss word\r\n");
  EXPECT_EQ(EmptySqlServerIni(),
            "servername = \r\nwindows authorization = \r\nuser = \r\npassword = \r\n");
}

TEST(SqlServerIni, ParsesWhatOlderWritersLeft) {
  struct Case {
    const char* text;
    SqlServerSettings settings;
  } cases[] = {
      {"servername = SRV\r\nwindows authorization = false\r\nuser = sa\r\npassword = x\r\n",
       {"SRV", false, "sa", "x"}},
      {"servername = \r\nwindows authorization = \r\nuser = \r\npassword = \r\n", {}},
      // Any order, LF only, no final line end, '=' kept inside a value, blanks trimmed.
      {"password=a=b=\nuser =  u 1 \nwindows authorization=true\nservername=S=1",
       {"S=1", true, "u 1", "a=b="}},
      // Keys match exactly and the first of each wins; other lines are ignored.
      {"; note\nServername = X\nservername = A\nservername = B\nwindows authorization = TRUE\n"
       "username = no\nuser = u\npassword = p\r\n",
       {"A", false, "u", "p"}},
  };
  for (const auto& c : cases) {
    auto s = ParseSqlServerIni(c.text);
    ASSERT_TRUE(s) << c.text << ": " << s.error();
    EXPECT_EQ(*s, c.settings) << c.text;
  }
}

TEST(SqlServerIni, MissingKeyRefusesTheWholeFile) {
  auto s = ParseSqlServerIni("servername = A\r\nwindows authorization = true\r\nuser = u\r\n");
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("password"), std::string::npos);
  EXPECT_FALSE(ParseSqlServerIni(""));
  EXPECT_FALSE(ParseSqlServerIni("servername\nwindows authorization\nuser\npassword\n"));
}

TEST(SqlServerIni, RoundTripsAndRefusesLineBreaksInValues) {
  SqlServerSettings s{"host,1433", false, "\xEF\xEE\xEB\xFC\xE7", "p;w=d"};
  auto back = ParseSqlServerIni(*EncodeSqlServerIni(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  EXPECT_EQ(EncodeSqlServerIni({"a\nb", false, "", ""}), std::nullopt);
  EXPECT_EQ(EncodeSqlServerIni({"", false, "", "x\ry"}), std::nullopt);
}

TEST(SqlServerIni, SavedFileIsPrivate) {
  test::TempDir dir;
  std::string path = dir / "sql server.ini";
  SqlServerSettings s{"SRV", false, "sa", "secret"};
  ASSERT_TRUE(SaveSqlServerIni(path, s));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto loaded = LoadSqlServerIni(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, s);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"sql server.ini"});
  EXPECT_FALSE(SaveSqlServerIni(path, {"a\nb", false, "", ""}));
  EXPECT_EQ(*LoadSqlServerIni(path), s);
}

}  // namespace
}  // namespace vl
