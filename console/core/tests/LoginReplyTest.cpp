#include <gtest/gtest.h>

#include "console/core/LoginReply.h"
#include "console/core/LoginRules.h"
#include "console/core/ServerClient.h"
#include "console/core/tests/ReplyFixtures.h"

namespace vl::console {
namespace {

using test::Wire;

FormatResult<LoginReply> Parse(const std::string& bytes) {
  ByteFieldSource source(bytes);
  return ReadLoginReply(source);
}

TEST(LoginReplyTest, EveryPartOfAWholeReplyIsRead) {
  LoginReply sent = test::EveryFamilyReply();
  auto got = Parse(test::EncodeLoginReply(sent, test::TwoLanguages()));
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got->languages.size(), 2u);
  EXPECT_EQ(got->languages[0].name, "Русский");
  EXPECT_EQ(got->languages[0].texts[80], "ОК");
  EXPECT_EQ(got->languages[1].texts[167], "EN 167");
  ASSERT_EQ(got->users.size(), 2u);
  EXPECT_TRUE(got->users[1].onlineListening);
  ASSERT_EQ(got->lines.size(), sent.lines.size());
  EXPECT_EQ(got->lines.back().serial, "KORVID_Q7YK0005");
  EXPECT_EQ(got->lines[4].name, "qt4-1");
  EXPECT_EQ(got->settings.syncMode, 3);
  EXPECT_EQ(got->settings.storageFolder, "/srv/записи");
  EXPECT_TRUE(got->settings.exceptNumbers.empty());  // ";" stands for empty
  EXPECT_EQ(got->otherFormat.formatTag, 6);
  ASSERT_EQ(got->qtChoices.size(), 1u);
  EXPECT_EQ(got->qtChoices[0].name, "PCM 8 бит");
  EXPECT_TRUE(got->otherChoices.empty());
  ASSERT_EQ(got->networkDevices.size(), 1u);
  EXPECT_EQ(got->networkDevices[0].ports[7], "8");
  EXPECT_EQ(got->qt4Devices[0].inMessages[0], "привет");
  EXPECT_EQ(got->qbxDevices[0].e1LineLength, 2);
  EXPECT_EQ(got->qbDevices[1].msk1, "256");
  EXPECT_TRUE(got->qcDevices[0].extensions);
  EXPECT_EQ(got->sql.server, "db");
}

TEST(LoginReplyTest, LanguagesTakeEveryNthTextAndOnlyCompleteOnesAreKept) {
  LoginReply r = test::EveryFamilyReply();
  test::ReplyLanguages three;
  three.names = {"A", "B", "C"};
  for (int k = 0; k < 504; ++k) three.wireTexts.push_back(std::to_string(k));
  auto got = Parse(test::EncodeLoginReply(r, three));
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got->languages.size(), 3u);
  EXPECT_EQ(got->languages[1].texts[0], "1");
  EXPECT_EQ(got->languages[1].texts[2], "7");

  test::ReplyLanguages uneven = test::TwoLanguages();
  uneven.wireTexts.pop_back();  // English gets 167 texts
  got = Parse(test::EncodeLoginReply(r, uneven));
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got->languages.size(), 1u);
  EXPECT_EQ(got->languages[0].name, "Русский");

  test::ReplyLanguages none;
  none.wireTexts = {"dropped"};
  got = Parse(test::EncodeLoginReply(r, none));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_TRUE(got->languages.empty());
}

TEST(LoginReplyTest, RefusalIsOneByte) {
  auto got = Parse("0");
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got->accepted);
}

// A reply cut anywhere gives no data at all and names where it broke off.
TEST(LoginReplyTest, AReplyCutShortGivesAnErrorAndNothingElse) {
  std::string whole = test::EncodeLoginReply(test::EveryFamilyReply(), test::TwoLanguages());
  std::vector<std::size_t> cuts = {0, 1, 5, 11, 41, whole.size() - 1, whole.size() - 50};
  for (std::size_t cut = 100; cut < whole.size(); cut += whole.size() / 97) cuts.push_back(cut);
  for (std::size_t cut : cuts) {
    auto got = Parse(whole.substr(0, cut));
    ASSERT_FALSE(got.ok()) << "cut at " << cut;
    EXPECT_NE(got.error().find("cut short at"), std::string::npos) << got.error();
  }
  EXPECT_NE(Parse(whole.substr(0, 1)).error().find("LangCount"), std::string::npos);
}

TEST(LoginReplyTest, NonNumbersWhereNumbersBelongAreRefused) {
  Wire bad;
  bad.F("1", 1).F("x", 10);
  auto got = Parse(bad.bytes);
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().find("LangCount is not a number"), std::string::npos);
  Wire empty;
  empty.F("1", 1).F("", 10);
  EXPECT_FALSE(Parse(empty.bytes).ok());
  Wire negative;
  negative.F("1", 1).F("-1", 10);
  EXPECT_FALSE(Parse(negative.bytes).ok());
}

TEST(LoginRulesTest, AddressBytesAndDerivedMac) {
  EXPECT_EQ(SerialToAddressBytes("KORVID_QT101603"), std::make_pair(6, 67));
  EXPECT_EQ(SerialToAddressBytes("KORVID_QT4X0012"), std::make_pair(0, 12));
  EXPECT_EQ(SerialToAddressBytes("KORVID_Q7YK0300"), std::make_pair(1, 44));
  EXPECT_EQ(SerialToAddressBytes("KORVID_QT1AB6CD"), std::make_pair(0, 0));
  EXPECT_EQ(DerivedMac("00.11.22.33.44.55", "KORVID_QT101603"), "00.11.22.33.06.43");
  EXPECT_EQ(DerivedMac("00.11.22", "KORVID_QT101603"), std::nullopt);
}

TEST(LoginRulesTest, RightsComeFromTheTypedUserAndTheFirstUserIsAdministrator) {
  std::vector<UserRecord> users = {test::User("Administrator", true, true), test::User("op", true, false)};
  ConsoleRights admin = RightsOf(users, " Administrator ");
  EXPECT_TRUE(admin.isAdmin);
  EXPECT_FALSE(admin.canListenOnline);  // the administrator's own flags are never read
  EXPECT_TRUE(admin.MayListen());
  ConsoleRights op = RightsOf(users, "op");
  EXPECT_FALSE(op.isAdmin);
  EXPECT_TRUE(op.canListenOnline);
  EXPECT_FALSE(op.MayChangeSettings());
}

TEST(LoginRulesTest, DirectionTexts) {
  EXPECT_EQ(DirectionText(false, "123", "Исх.:", "Вх.:"), "Исх.: 123");
  EXPECT_EQ(DirectionText(true, "", "Исх.:", "Вх.:"), "Вх.: ...");
  EXPECT_EQ(DirectionText(true, "5", "Исх.:", "Вх.:"), "Вх.: 5");
  EXPECT_TRUE(IsLocalServer("localhost"));
  EXPECT_FALSE(IsLocalServer("192.0.2.77"));
}

}  // namespace
}  // namespace vl::console
