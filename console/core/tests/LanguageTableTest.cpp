#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/TempDir.h"
#include "console/core/ConsoleFiles.h"
#include "console/core/LanguageTable.h"
#include "console/core/tests/ReplyFixtures.h"

namespace vl::console {
namespace {

TEST(LanguageTableTest, BuiltInTableHasItsTexts) {
  const auto& t = BuiltInTexts();
  EXPECT_EQ(t[0], "ПО для");
  EXPECT_EQ(t[80], "ОК");  // Cyrillic, not Latin "OK" as entry 74
  EXPECT_EQ(t[74], "OK");
  EXPECT_EQ(t[97], "Прослушать с помощью…");
  EXPECT_EQ(t[109], "телефонных        разговоров");
  EXPECT_EQ(t[167], "отчет за");
}

TEST(LanguageTableTest, ChoosingALanguage) {
  LanguageState none;
  EXPECT_TRUE(ChooseLanguage(none, "English"));  // no languages: the built-in one
  ASSERT_EQ(none.languages.size(), 1u);
  EXPECT_EQ(none.languages[0].name, "Русский");
  EXPECT_EQ(none.Entry(17), "вкл");

  LanguageState two;
  auto langs = test::TwoLanguages();
  two.languages = {{"Русский", {}}, {"English", {}}};
  for (std::size_t k = 0; k < langs.wireTexts.size(); ++k) two.languages[k % 2].texts.push_back(langs.wireTexts[k]);
  EXPECT_FALSE(ChooseLanguage(two, "Deutsch"));  // nothing current yet: the first
  EXPECT_EQ(two.index, 0);
  EXPECT_FALSE(ChooseLanguage(two, "English"));
  EXPECT_EQ(two.index, 1);
  EXPECT_EQ(two.Entry(17), "EN 17");
  ChooseLanguage(two, "Deutsch");  // an unknown name keeps the current one
  EXPECT_EQ(two.index, 1);
}

TEST(LanguageTableTest, TitleCaptionKeepsTheSerialPart) {
  EXPECT_EQ(TitleCaption("СЕР. НОМЕР  QT101603", "SERIAL"), "SERIAL QT101603");
  EXPECT_EQ(TitleCaption("SERIAL QT101603", "СЕР. НОМЕР"), "СЕР. НОМЕР QT101603");
  EXPECT_EQ(TitleCaption("1234567", "SERIAL"), "SERIAL");
}

TEST(LanguageTableTest, ConlanRoundTripAndCutFiles) {
  std::array<std::string, kConlanEntries> entries = {"Русский", "Подключение к серверу", "a", "", "c", "d", "e", "f"};
  std::string bytes = EncodeConlan(entries);
  EXPECT_EQ(bytes.substr(0, 8), "\x07\xD0\xF3\xF1\xF1\xEA\xE8\xE9");
  auto back = DecodeConlan(bytes);
  ASSERT_EQ(back.size(), 8u);
  EXPECT_EQ(back[1], "Подключение к серверу");
  EXPECT_EQ(DecodeConlan(bytes.substr(0, bytes.size() - 1)).size(), 7u);
  EXPECT_TRUE(DecodeConlan("").empty());
  LanguageState s;
  ChooseLanguage(s, "");
  auto own = ConlanOf(s);
  EXPECT_EQ(own[0], "Русский");
  EXPECT_EQ(own[5], "Подключиться");
  EXPECT_EQ(own[6], "Ошибка соединения.");
  EXPECT_EQ(own[7], "Неправильное имя или пароль!");
}

TEST(ConsoleFilesTest, FilesLiveInAPrivateFolderAsCp1251) {
  vl::test::TempDir dir;
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  EXPECT_EQ(ReadTypedText("user"), "");
  WriteTypedText("user", " Оператор ");
  EXPECT_EQ(ReadTypedText("user"), " Оператор ");
  std::string folder = ConsoleDataFolder();
  EXPECT_EQ(folder, (dir.Path() / "Vocalon").string());
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  FILE* f = fopen((folder + "/user").c_str(), "rb");
  char raw[16] = {};
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fread(raw, 1, sizeof raw, f), 10u);
  fclose(f);
  EXPECT_EQ(std::string(raw, 2), " \xCE");
  EXPECT_FALSE(ReadConlan());
  ASSERT_TRUE(WriteConlan({"English", "Connect", "", "", "", "", "", ""}));
  EXPECT_EQ(ReadConlan()->at(1), "Connect");
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace vl::console
