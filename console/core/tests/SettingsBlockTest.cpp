#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "console/core/SettingsBlock.h"

namespace vl::console {
namespace {

// Fields as (bytes, width): the bytes, then NULs up to the width.
std::string Fields(const std::vector<std::pair<std::string, std::size_t>>& fields) {
  std::string out;
  for (const auto& [bytes, width] : fields) out += bytes + std::string(width - bytes.size(), '\0');
  return out;
}

SettingsBlock Sample() {
  SettingsBlock b;
  GeneralSettings& s = b.general;
  s.startWithConsole = true;
  s.trey = false;
  s.storageFolder = "/srv/Записи";
  s.databaseMode = true;
  s.databaseFolder = "/srv/db";
  s.minCallSeconds = 100000;
  s.keepDays = 0;
  s.folderLimitPercent = 95;
  s.syncMode = 3;
  s.separateTransferFiles = true;
  s.ctiLogging = false;
  s.hiddenExtensions = "101;102";
  s.winTariffFolder = "/wt";
  s.recordFilterMode = 1;
  s.exceptNumbers = "";
  s.onlyNumbers = "200-210";
  s.serviceAutoStart = true;
  b.qtFormat = kQtOwnFormat;
  b.otherFormat = {49, 1625, 1, 0, 65, 8000};
  b.syncDevice = "KORVID_QB100003";
  b.syncExtensions = true;
  b.sql = {"sqlhost", true, "sa", ""};
  return b;
}

TEST(SettingsBlockTest, EveryFieldHasItsWidthAndPlace) {
  auto bytes = BuildSaveSettingsRequest(Sample());
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const std::string expected = Fields({
      {"b", 2},
      {"1", 1},  // StartWithConsole
      {"0", 1},  // Trey
      {"/srv/\xC7\xE0\xEF\xE8\xF1\xE8", 500},
      {"1", 1},  // DatabaseMode
      {"/srv/db", 500},
      {"100000", 10},
      {"0", 10},
      {"95", 10},
      {"3", 1},  // SyncMode
      {"1", 1},  // SeparateTransferFiles
      {"0", 1},  // CtiLogging
      {"101;102", 500},
      {"/wt", 500},
      {"1", 1},  // RecordFilterMode
      {";", 500},  // the empty list
      {"200-210", 500},
      {"1", 10}, {"8000", 10}, {"1", 10}, {"8", 10}, {"1", 10}, {"8000", 10},
      {"49", 10}, {"1625", 10}, {"1", 10}, {"0", 10}, {"65", 10}, {"8000", 10},
      {"1", 1},  // ServiceAutoStart
      {"KORVID_QB100003", 30},
      {"1", 1},  // SyncMark
      {"sqlhost", 50},
      {"1", 1},  // WindowsAuth
      {"sa", 50},
      {"", 50},  // an empty password keeps the server's
  });
  EXPECT_EQ(bytes->size(), 2u + 3340u);
  EXPECT_EQ(*bytes, expected);
}

TEST(SettingsBlockTest, WhatCannotTravelWholeIsRefused) {
  struct Case {
    const char* what;
    void (*change)(SettingsBlock&);
  };
  const Case cases[] = {
      {"folder of 501 bytes", [](SettingsBlock& b) { b.general.storageFolder = std::string(501, 'x'); }},
      {"501 Cyrillic letters: 501 bytes on the wire",
       [](SettingsBlock& b) {
         std::string s;
         for (int i = 0; i < 501; ++i) s += "ж";
         b.general.hiddenExtensions = s;
       }},
      {"character without a CP1251 byte", [](SettingsBlock& b) { b.general.winTariffFolder = "/mnt/数据"; }},
      {"password of 51 bytes", [](SettingsBlock& b) { b.sql.password = std::string(51, 'p'); }},
      {"serial of 31 bytes", [](SettingsBlock& b) { b.syncDevice = std::string(31, 'K'); }},
      {"negative seconds", [](SettingsBlock& b) { b.general.minCallSeconds = -1; }},
      {"11 digits", [](SettingsBlock& b) { b.general.keepDays = 12345678901; }},
      {"two-digit mode", [](SettingsBlock& b) { b.general.syncMode = 10; }},
      {"negative format number", [](SettingsBlock& b) { b.qtFormat.channels = -2; }},
  };
  for (const auto& c : cases) {
    SettingsBlock b = Sample();
    c.change(b);
    auto bytes = BuildSaveSettingsRequest(b);
    EXPECT_FALSE(bytes.ok()) << c.what;
  }
  SettingsBlock fits = Sample();
  fits.general.storageFolder = std::string(500, 'x');
  fits.general.hiddenExtensions.clear();
  for (int i = 0; i < 500; ++i) fits.general.hiddenExtensions += "ж";  // 1000 UTF-8 bytes
  EXPECT_TRUE(BuildSaveSettingsRequest(fits).ok());
}

TEST(SettingsBlockTest, CopyFromLoginHoldsNoPassword) {
  LoginReply reply;
  reply.sql = {"srv", false, "u", "secret"};
  SettingsCopy copy = SettingsCopyOf(reply);
  EXPECT_EQ(copy.sql.password, "");

  SettingsBlock b = Sample();
  b.sql.password = "new";
  ApplySaved(copy, b);
  EXPECT_EQ(copy.sql.password, "");
  EXPECT_EQ(copy.sql.server, "sqlhost");
  EXPECT_EQ(copy.general.exceptNumbers, "");  // sent as ";", held empty
  EXPECT_EQ(copy.otherFormat.formatTag, 49);
}

TEST(SettingsBlockTest, FormatListSelectsTheLastMatchOrKeepsTheHeldFormat) {
  std::vector<FormatChoice> choices = {{{49, 1625, 1, 0, 65, 8000}, "GSM 6.10"},
                                       {{85, 1000, 1, 0, 1, 8000}, "MP3 8 kbit/s"},
                                       {{49, 1625, 1, 0, 65, 8000}, "GSM 6.10 again"}};
  struct Case {
    CodecFormat held;
    int selected;
    std::size_t count;
  };
  const Case cases[] = {
      {{49, 1625, 1, 16, 0, 0}, 3, 4},      // tag, rate and channels decide; the last match wins
      {{85, 1000, 1, 0, 1, 8000}, 2, 4},
      {kQtOwnFormat, 0, 4},                 // the device's own format
      {{1, 16000, 1, 16, 2, 8000}, 4, 5},   // matches nothing: an item of its own
  };
  for (const auto& c : cases) {
    FormatItems items = FormatItemsOf(kQtOwnFormatName, kQtOwnFormat, choices, c.held);
    EXPECT_EQ(items.selected, c.selected);
    ASSERT_EQ(items.names.size(), c.count);
    EXPECT_EQ(items.formats[static_cast<std::size_t>(c.selected)].avgBytesPerSec, c.held.avgBytesPerSec);
  }
  FormatItems own = FormatItemsOf(kQtOwnFormatName, kQtOwnFormat, {}, {1, 16000, 1, 16, 2, 8000});
  EXPECT_EQ(own.names.back(), "Формат 1 (8000 Гц; 16 бит; Моно)");
}

TEST(SettingsBlockTest, MinuteSizeAndBoundedNumbers) {
  EXPECT_EQ(MinuteSizeText(8000), "468,75");
  EXPECT_EQ(MinuteSizeText(16000), "937,50");
  EXPECT_EQ(MinuteSizeText(1625), "95,21");
  const std::pair<const char*, bool> texts[] = {{"0", true}, {"100", true}, {"101", false}, {"", false},
                                                {"1a", false}, {" 5", false}, {"-1", false}};
  for (const auto& [text, ok] : texts) EXPECT_EQ(BoundedNumber(text, 0, 100).has_value(), ok) << text;
  EXPECT_TRUE(ExtensionsOnly("KORVID_QC100001"));
  EXPECT_FALSE(ExtensionsOnly("KORVID_QB100003"));
}

}  // namespace
}  // namespace vl::console
