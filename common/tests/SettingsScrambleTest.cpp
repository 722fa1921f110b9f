#include "common/SettingsScramble.h"

#include <gtest/gtest.h>

#include "common/platform/Registry.h"
#include "tests/support/TempDir.h"

namespace vl {
namespace {

TEST(ScrambleSettingsText, DefaultKeyGivesHandComputedBytes) {
  // "abc...z": byte 22 ('w') meets key byte 0 again.
  EXPECT_EQ(ScrambleSettingsText("abcdefghijklmnopqrstuvwxyz", kDefaultSettingsKey),
            "\x49\xa1\x27\xfb\x95\x1b\x1b\xd9\x5a\x08\xfe\xc1\x2b\x15\x3a\x0e"
            "\xcc\x27\xe1\x9b\xdf\x62\x5f\xbb\x3d\xe5");
  EXPECT_EQ(ScrambleSettingsText("\xCE\xEF\xE5\xF0\xE0\xF2\xEE\xF0", kDefaultSettingsKey),
            "\xe6\x2c\xa1\x6f\x10\x8f\x92\x41");
}

TEST(ScrambleSettingsText, SecondCallRestoresAndShortLengthsChangeNothing) {
  std::string text = "C:\\Program Files\\WinTariff32\\Calls";
  std::string buffer = text;
  ScrambleSettingsText(buffer.data(), static_cast<std::int64_t>(buffer.size()),
                       kDefaultSettingsKey);
  EXPECT_NE(buffer, text);
  ScrambleSettingsText(buffer.data(), static_cast<std::int64_t>(buffer.size()),
                       kDefaultSettingsKey);
  EXPECT_EQ(buffer, text);
  for (std::int64_t n : {0, -1, -100}) {
    ScrambleSettingsText(buffer.data(), n, kDefaultSettingsKey);
    EXPECT_EQ(buffer, text);
  }
}

TEST(ParseSettingsKey, AcceptsExactly44HexDigits) {
  const std::string defaultHex = "28C3449FF07D7CB1336295AD467B557EBD5592EFAA14";
  EXPECT_EQ(SettingsKeyHex(kDefaultSettingsKey), defaultHex);
  EXPECT_EQ(ParseSettingsKey(defaultHex), kDefaultSettingsKey);
  EXPECT_EQ(ParseSettingsKey(" 28c3449ff07d7cb1336295ad467b557ebd5592efaa14\t"),
            kDefaultSettingsKey);
  for (std::string bad : {std::string(), defaultHex.substr(2), defaultHex + "00",
                          defaultHex.substr(0, 43) + "g", "28 C3" + defaultHex.substr(4),
                          "0x" + defaultHex.substr(2)})
    EXPECT_EQ(ParseSettingsKey(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace vl

namespace vl {

TEST(LoadSettingsKey, RegistryValueOverridesDefaultAndBadValueFallsBack) {
  test::TempDir dir;
  Registry registry(dir / "registry.ini");
  EXPECT_EQ(LoadSettingsKey(registry), kDefaultSettingsKey);  // missing file

  SettingsKey custom{};
  for (size_t i = 0; i < custom.size(); ++i) custom[i] = static_cast<std::uint8_t>(i * 11 + 1);
  ASSERT_FALSE(registry.SetString("SOFTWARE\\Vocalon4", "SettingsKey", SettingsKeyHex(custom)));
  EXPECT_EQ(LoadSettingsKey(registry), custom);

  ASSERT_FALSE(registry.SetString("SOFTWARE\\Vocalon4", "SettingsKey", "not hex"));
  EXPECT_EQ(LoadSettingsKey(registry), kDefaultSettingsKey);
}

}  // namespace vl
