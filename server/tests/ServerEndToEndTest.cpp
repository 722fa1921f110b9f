// The real VLHttp in a fixture install root, driven by the test console over loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "common/audio/FormatCatalogue.h"
#include "common/platform/Cp1251.h"
#include "server/tests/ServerFixture.h"
#include "tests/support/Crowd.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class ServerEndToEnd : public ::testing::Test {
 protected:
  FixtureRoot fixture;
  fs::path ondata() const { return fixture.root.ManagerDir() / "ondata"; }
};

TEST_F(ServerEndToEnd, RefusedLoginsGetOneZeroAndListNobody) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  struct Case {
    const char* user;
    const char* password;
  } cases[] = {{"Administrator", "wrong"}, {"Administrator", ""}, {"nobody", "s3cret"},
               {"asleep", "zz"},  // inactive
               {"administrator", "s3cret"}};
  for (const auto& c : cases) {
    auto reply = console.Login(c.user, c.password);
    ASSERT_TRUE(reply) << c.user;
    EXPECT_EQ(reply->result, "0") << c.user << "/" << c.password;
    EXPECT_TRUE(reply->closedAfter) << c.user;
  }
  EXPECT_FALSE(fs::exists(ondata()));
}

TEST_F(ServerEndToEnd, LoginReplyCarriesTheWholeFixture) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  auto r = console.Login("Administrator", fixture.adminPassword);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->result, "1");
  EXPECT_TRUE(r->closedAfter);

  // Two languages, 168 texts each, interleaved by row.
  ASSERT_EQ(r->languageNames.size(), 2u);
  EXPECT_EQ(Cp1251ToUtf8(r->languageNames[0]), "Русский");
  EXPECT_EQ(r->languageNames[1], "English");
  ASSERT_EQ(r->texts.size(), 336u);
  EXPECT_EQ(Cp1251ToUtf8(r->texts[0]), "ПО для");
  EXPECT_EQ(r->texts[1], "Software for");
  EXPECT_EQ(Cp1251ToUtf8(r->texts[2 * 167]), "отчет за");
  EXPECT_EQ(Cp1251ToUtf8(r->texts[2 * 97]), "Прослушать с помощью…");

  // Users with rights; no password travels.
  ASSERT_EQ(r->users.size(), 4u);
  EXPECT_EQ(r->users[0].name, "Administrator");
  EXPECT_EQ(r->users[0].description, "main");
  EXPECT_EQ(r->users[1].name, "oper");
  EXPECT_EQ(r->users[1].allowedLines, "101;102");
  EXPECT_EQ(r->users[1].description, "\xCE\xEF\xE5\xF0\xE0\xF2\xEE\xF0");
  EXPECT_EQ(r->users[2].active, "0");
  EXPECT_EQ(r->users[2].onlineListening, "1");
  EXPECT_EQ(r->users[2].changeSettings, "1");
  EXPECT_EQ(r->users[2].deleteRecords, "1");
  for (const auto& u : r->users) EXPECT_EQ(u.password, "") << u.name;

  // Lines: QB 30, QC 8, QT4 4, QT 4, QMS 40, Q7Y 1, in that order.
  ASSERT_EQ(r->lines.size(), 87u);
  const auto& qb = r->lines[0];
  EXPECT_EQ(qb.online, "1");
  EXPECT_EQ(qb.serial, "KORVID_QB1X0001");
  EXPECT_EQ(qb.transferFlag, "0");
  EXPECT_EQ(qb.lineName, "QB line 1");
  EXPECT_EQ(qb.busy, "0");
  EXPECT_EQ(qb.hasCall, "0");
  EXPECT_EQ(qb.qtMark, "1");
  EXPECT_EQ(r->lines[29].lineName, "QB line 30");
  EXPECT_EQ(r->lines[30].serial, "KORVID_QC000002");
  EXPECT_EQ(r->lines[30].online, "0");
  EXPECT_EQ(r->lines[37].lineName, "QC 7");
  EXPECT_EQ(r->lines[38].serial, "KORVID_QT401603");
  EXPECT_EQ(r->lines[38].lineName, "Office 1");
  EXPECT_EQ(r->lines[38].qtMark, "0");
  EXPECT_EQ(r->lines[39].qtMark, "1");
  EXPECT_EQ(r->lines[42].serial, "KORVID_QT101604");
  EXPECT_EQ(r->lines[42].lineName, "");
  for (int i = 46; i < 86; ++i) {
    EXPECT_EQ(r->lines[i].serial, "KORVID_QM000001");
    EXPECT_EQ(r->lines[i].transferFlag, "0") << "mode 2: reached over the network";
  }
  EXPECT_EQ(r->lines[86].serial, "KORVID_Q7YK0001");
  EXPECT_EQ(r->lines[86].transferFlag, "1") << "no configuration file counts as mode 1";

  // Switches: service automatic, startwithconsole 1, `trey` missing counts as 0.
  EXPECT_EQ(r->serviceAutoStart, "1");
  EXPECT_EQ(r->startWithConsole, "1");
  EXPECT_EQ(r->trey, "0");

  EXPECT_EQ(r->storageFolder, "/srv/records");
  EXPECT_EQ(r->databaseMode, "1");
  EXPECT_EQ(r->databaseFolder, "/srv/db");
  EXPECT_EQ(r->reserved, "1");
  EXPECT_EQ(r->minCallSeconds, "5");
  EXPECT_EQ(r->keepDays, "30");
  EXPECT_EQ(r->folderLimitPercent, "90");
  EXPECT_EQ(r->syncMode, "2");
  EXPECT_EQ(r->winTariffFolder, "/srv/wt");
  EXPECT_EQ(r->recordFilterMode, "1");
  EXPECT_EQ(r->exceptNumbers, "100-105");
  EXPECT_EQ(r->onlyNumbers, "200;201");
  EXPECT_EQ(r->separateTransferFiles, "1");
  EXPECT_EQ(r->ctiLogging, "1");
  EXPECT_EQ(r->hiddenExtensions, "555");
  EXPECT_EQ(r->qtFormat, (std::array<std::string, 6>{"17", "4055", "1", "4", "256", "8000"}));
  EXPECT_EQ(r->otherFormat, (std::array<std::string, 6>{"6", "16000", "2", "8", "2", "8000"}));
  // The offered formats are those of the audio catalogue, as the reply sends them.
  for (auto [list, family] : {std::pair{&r->qtCodecs, audio::RecordingFamily::Qt},
                              std::pair{&r->otherCodecs, audio::RecordingFamily::Other}}) {
    auto expected = audio::LoginReplyFormats(audio::OfferedFormats(family));
    ASSERT_EQ(list->size(), expected.size());
    EXPECT_FALSE(list->empty());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& f = expected[i].format;
      EXPECT_EQ((*list)[i].format,
                (std::array<std::string, 6>{std::to_string(f.formatTag), std::to_string(f.avgBytesPerSec),
                                            std::to_string(f.channels), std::to_string(f.bitsPerSample),
                                            std::to_string(f.blockAlign), std::to_string(f.samplesPerSec)}));
      EXPECT_EQ(Cp1251ToUtf8((*list)[i].name), audio::CodecName(expected[i]));
      EXPECT_EQ(f.samplesPerSec, 8000u);
    }
  }

  // Device groups.
  ASSERT_EQ(r->qms.size(), 2u);
  EXPECT_EQ(r->qms[0][0], "KORVID_QM000001");
  EXPECT_EQ(r->qms[0][1], "00.00.00.00.00.00");
  EXPECT_EQ(r->qms[0][5], "2");   // TransferMode
  EXPECT_EQ(r->qms[0][6], "17");  // Protocol
  EXPECT_EQ(r->qms[0][7], "");    // 65535 under a QMS serial
  EXPECT_EQ(r->qms[0][10], "5000");
  EXPECT_EQ(r->qms[1][0], "KORVID_Q7YK0001");
  EXPECT_EQ(r->qms[1][1], "");
  EXPECT_EQ(r->qms[1][5], "1");
  EXPECT_EQ(r->qms[1][6], "1");
  ASSERT_EQ(r->qt4.size(), 1u);
  EXPECT_EQ(r->qt4[0][0], "KORVID_QT401603");
  EXPECT_EQ(r->qt4[0][1], "");
  EXPECT_EQ(r->qt4[0][7], "1");
  EXPECT_EQ(r->qt4[0][8 + 5], "hello.wav");
  EXPECT_EQ(r->qt4[0][16 + 1], "30");
  EXPECT_EQ(r->qt4[0][16], "0");
  ASSERT_EQ(r->qbx.size(), 1u);
  EXPECT_EQ(r->qbx[0], (std::vector<std::string>{"KORVID_QB1X0001", "02.1A.2B.3C.4D.5E", "192.168.1.10",
                                                 "00.11.22.33.44.55", "10.0.0.1", "5000", "", "2", "7"}));
  EXPECT_TRUE(r->qcx.empty());
  ASSERT_EQ(r->qb.size(), 1u);
  EXPECT_EQ(r->qb[0], (std::vector<std::string>{"KORVID_QB1X0001", "256", "256", "+", "0"}));
  ASSERT_EQ(r->qt.size(), 2u);
  EXPECT_EQ(r->qt[0], (std::vector<std::string>{"KORVID_QT401603", "1"}));
  EXPECT_EQ(r->qt[1], (std::vector<std::string>{"KORVID_QT101604", "0"}));
  ASSERT_EQ(r->qc.size(), 1u);
  EXPECT_EQ(r->qc[0], (std::vector<std::string>{"KORVID_QC000002", "1"}));

  EXPECT_EQ(r->sqlServer, "db.example\\SQL");
  EXPECT_EQ(r->windowsAuth, "0");
  EXPECT_EQ(r->sqlUser, "sa");
  EXPECT_EQ(r->sqlPassword, "") << "the SQL Server password never travels";

  // Listed, in `ondata`, readable by the owner only.
  std::string expected = std::string("\x09") + "127.0.0.2" + "\x0D" + "Administrator";
  EXPECT_EQ(fixture.root.ReadFile("VLManager/ondata"), expected);
  struct stat st {};
  ASSERT_EQ(stat(ondata().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ServerEndToEnd, OlderClearPasswordStillLogsIn) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.3", server.port, server.pushPort);
  auto r = console.Login("legacy", "plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, "1");
}

TEST_F(ServerEndToEnd, UnlistedAddressIsRefusedEveryLetterWithoutSideEffects) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  std::string before = fixture.root.ReadFile("VLManager/data");
  TestConsole stranger("127.0.0.3", server.port, server.pushPort);
  for (char letter : std::string("bcdefghijklmnopqrsxyz12345AW ")) {
    ConsoleConnection c = stranger.Request(letter);
    c.Send(std::string(4000, '\0'));  // fields a handler would read
    EXPECT_TRUE(c.ClosedWithoutData()) << letter;
  }
  EXPECT_TRUE(stranger.RequestRaw(std::string(2, '\0')).ClosedWithoutData());
  EXPECT_FALSE(fs::exists(fixture.root.ManagerDir() / "restart"));
  EXPECT_FALSE(fs::exists(fixture.root.ServerDir() / "restart11111"));
  EXPECT_FALSE(fs::exists(ondata()));
  EXPECT_EQ(fixture.root.ReadFile("VLManager/data"), before);
  // The server still serves.
  EXPECT_TRUE(stranger.Probe());
}

TEST_F(ServerEndToEnd, UserWithoutRightIsRefusedThoseRequests) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  std::string before = fixture.root.ReadFile("VLManager/data");
  TestConsole oper("127.0.0.2", server.port, server.pushPort);
  auto r = oper.Login("oper", fixture.operPassword);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->result, "1");
  for (char letter : std::string("befghklnopqxy")) {
    ConsoleConnection c = oper.Request(letter);
    c.Send(std::string(4000, '\0'));
    EXPECT_TRUE(c.ClosedWithoutData()) << letter;
  }
  EXPECT_EQ(fixture.root.ReadFile("VLManager/data"), before);
  // What a logged-in console may do, it may.
  EXPECT_TRUE(oper.Restart());
  EXPECT_TRUE(fs::exists(fixture.root.ManagerDir() / "restart"));
}

TEST_F(ServerEndToEnd, ProbeRestartAndLogout) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole a("127.0.0.2", server.port, server.pushPort);
  TestConsole b("127.0.0.3", server.port, server.pushPort);

  for (auto texts : {std::pair{"", ""}, std::pair{"anything at all", "more"}}) {
    auto answers = a.Probe(texts.first, texts.second);
    ASSERT_TRUE(answers);
    for (const auto& answer : *answers) {
      ASSERT_EQ(answer.size(), 10u);
      EXPECT_EQ(answer[9], '\0');
      EXPECT_EQ(answer.substr(0, 9).find_first_not_of("0123456789"), std::string::npos);
    }
    EXPECT_NE((*answers)[0], (*answers)[1]);
  }

  ASSERT_EQ(a.Login("Administrator", fixture.adminPassword)->result, "1");
  ASSERT_EQ(b.Login("oper", fixture.operPassword)->result, "1");
  EXPECT_EQ(fixture.root.ReadFile("VLManager/ondata"),
            std::string("\x09" "127.0.0.2" "\x0D" "Administrator" "\x09" "127.0.0.3" "\x04" "oper"));

  EXPECT_TRUE(a.Restart());
  EXPECT_EQ(fixture.root.ReadFile("VLManager/restart"), "");
  EXPECT_TRUE(fs::exists(fixture.root.ManagerDir() / "restart"));
  EXPECT_EQ(fixture.root.ReadFile("VLHttpServer/restart11111"), std::string(1, '\x01'));

  EXPECT_TRUE(a.Logout());
  EXPECT_EQ(fixture.root.ReadFile("VLManager/ondata"), std::string("\x09" "127.0.0.3" "\x04" "oper"));
  fs::remove(fixture.root.ManagerDir() / "restart");
  EXPECT_TRUE(a.Restart());  // refused now: no answer, no file
  EXPECT_FALSE(fs::exists(fixture.root.ManagerDir() / "restart"));
  EXPECT_TRUE(b.Logout());
  EXPECT_FALSE(fs::exists(ondata()));
  EXPECT_TRUE(b.Logout());  // a second logout changes nothing
  EXPECT_FALSE(fs::exists(ondata()));
}

TEST_F(ServerEndToEnd, StartAfterRestartKeepsTheConsolesOfOndata) {
  fixture.root.WriteFile("VLManager/ondata", std::string("\x09" "127.0.0.2" "\x04" "oper"));
  fixture.root.WriteFile("VLManager/restart", "");
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  EXPECT_FALSE(fs::exists(fixture.root.ManagerDir() / "restart"));
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  EXPECT_TRUE(console.Restart());  // served without a new login
  EXPECT_TRUE(fs::exists(fixture.root.ServerDir() / "restart11111"));
}

TEST_F(ServerEndToEnd, StartWithoutRestartFlagForgetsOndata) {
  fixture.root.WriteFile("VLManager/ondata", std::string("\x09" "127.0.0.2" "\x04" "oper"));
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  EXPECT_TRUE(console.Restart());
  EXPECT_FALSE(fs::exists(fixture.root.ServerDir() / "restart11111"));
}

TEST_F(ServerEndToEnd, SilentConnectionsAreDroppedAndDoNotStarveOthers) {
  RunningServer server(fixture, {{"VOCALON_FIRST_FIELD_TIMEOUT_MS", "300"},
                                 {"VOCALON_READ_TIMEOUT_MS", "300"},
                                 {"VOCALON_MAX_CONNECTIONS", "2"}});
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  // Two connections that never send take every slot; both are dropped after the read wait.
  ConsoleConnection idle1, idle2;
  ASSERT_TRUE(idle1.Open("127.0.0.2", "127.0.0.1", server.port));
  ASSERT_TRUE(idle2.Open("127.0.0.2", "127.0.0.1", server.port));
  ConsoleConnection half = console.Request('w');  // sends the command, never its text
  EXPECT_TRUE(idle1.ClosedWithoutData(milliseconds(5000)));
  EXPECT_TRUE(idle2.ClosedWithoutData(milliseconds(5000)));
  EXPECT_TRUE(half.ClosedWithoutData(milliseconds(5000)));
  EXPECT_TRUE(console.Probe());
}

TEST_F(ServerEndToEnd, IdleAndTricklingConnectionsNeverKeepALoginWaiting) {
  // Few slots, so any connection that held one would show, and deadlines far beyond the
  // logins: every login below is served while the whole crowd is still open, or it would
  // have to wait for the crowd's deadlines.
  RunningServer server(fixture, {{"VOCALON_MAX_CONNECTIONS", "4"},
                                 {"VOCALON_FIRST_FIELD_TIMEOUT_MS", "30000"},
                                 {"VOCALON_READ_TIMEOUT_MS", "40000"}});
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  ASSERT_EQ(console.Login("legacy", "plain")->result, "1");
  Crowd crowd(server.port, 1000, 50);
  ASSERT_TRUE(crowd.AllOpened());
  for (int login = 0; login < 5; ++login) {
    auto reply = console.Login("legacy", "plain");
    ASSERT_TRUE(reply) << "login " << login;
    EXPECT_EQ(reply->result, "1");
  }
  EXPECT_EQ(crowd.Reopened(), 0u) << "the server closed connections of the crowd before their deadline";

  // Past the deadlines every connection of the crowd is closed and its room free again.
  crowd.StopReopening();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!crowd.AllClosed() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(50));
  EXPECT_TRUE(crowd.AllClosed());
  EXPECT_EQ(console.Login("legacy", "plain")->result, "1");
}

TEST_F(ServerEndToEnd, ConsoleThatStopsReadingItsReplyBlocksNoOtherLogin) {
  // Enough users that the reply (1204 bytes each) outgrows every socket buffer.
  UsersAndSettingsFile file =
      *DecodeSettingsFile(fixture.root.ReadFile("VLManager/data"), kDefaultSettingsKey);
  for (int i = 0; i < 6000; ++i) {
    UserData u;
    u.UserName = "user" + std::to_string(i);
    file.Users.push_back(u);
  }
  fixture.root.WriteFile("VLManager/data", EncodeSettingsFile(file, kDefaultSettingsKey));
  RunningServer server(fixture, {{"VOCALON_WRITE_TIMEOUT_MS", "60000"}});
  ASSERT_TRUE(server.ready);
  TestConsole stalled("127.0.0.2", server.port, server.pushPort);
  ConsoleConnection c = stalled.Request('a');
  c.SendField("Administrator", 100);
  c.SendField(fixture.adminPassword, 100);
  ASSERT_TRUE(c.ReadBytes(1));  // the reply has begun and then is not read on

  TestConsole other("127.0.0.3", server.port, server.pushPort);
  auto r = other.Login("oper", fixture.operPassword);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->result, "1");
  EXPECT_EQ(r->users.size(), 6004u);
}

}  // namespace
}  // namespace vl::test

namespace vl::test {
namespace {

// A stand-in for VLCti that leaves its working folder in a file and ends soon after.
void InstallFakeCti(FixtureRoot& fixture) {
  fixture.root.WriteFile("VLHttpServer/VLCti", "#!/bin/sh\npwd > cti-started\nsleep 1\n");
  fs::permissions(fixture.root.ServerDir() / "VLCti", fs::perms::owner_all);
}

void SetSyncMode(FixtureRoot& fixture, std::int32_t mode) {
  auto file = *DecodeSettingsFile(fixture.root.ReadFile("VLManager/data"), kDefaultSettingsKey);
  file.SyncMode = mode;
  fixture.root.WriteFile("VLManager/data", EncodeSettingsFile(file, kDefaultSettingsKey));
}

TEST(ServerCti, CallDataModeThreeStartsVlctiInTheServerFolder) {
  FixtureRoot fixture;
  InstallFakeCti(fixture);
  SetSyncMode(fixture, 3);
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  auto marker = fixture.root.ServerDir() / "cti-started";
  for (int i = 0; i < 300 && ReadAll(marker).empty(); ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(ReadAll(marker), fs::canonical(fixture.root.ServerDir()).string() + "\n");
}

TEST(ServerCti, OtherModesLeaveVlctiAlone) {
  FixtureRoot fixture;
  InstallFakeCti(fixture);
  RunningServer server(fixture);  // the fixture's mode is 2
  ASSERT_TRUE(server.ready);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(fs::exists(fixture.root.ServerDir() / "cti-started"));
}

}  // namespace
}  // namespace vl::test
