// The layouts two programs share, each fed from one program's encoder to the other's decoder:
// the console's login request and settings page into the real VLHttp (and its answers back
// into the console's readers), and a notice as VLManager writes it through VLHttp into the
// console's push parser.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/NewRecordNotice.h"
#include "common/RecordInfoBlock.h"
#include "common/SettingsFile.h"
#include "common/platform/Cp1251.h"
#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/LoginReply.h"
#include "console/core/PushParser.h"
#include "console/core/ServerClient.h"
#include "console/core/SettingsBlock.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/RoadTools.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// UTF-8 at the console, CP1251 in `data` and on the wire.
const std::string kUser = "Оператор";
const std::string kPassword = "пароль 1";

class SharedLayouts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pushes.Listen("127.0.0.1", 0));
    UsersAndSettingsFile settings;
    UserData user;
    user.UserName = Utf8ToCp1251(kUser);
    user.Password = Utf8ToCp1251(kPassword);  // an older file's clear password
    user.Active = user.OnlineListening = user.ChangeSettings = user.DeleteRecords = true;
    settings.Users = {user};
    settings.StorageFolder = (root / "store").string();
    settings.DatabaseFolder = root.ManagerDir().string();
    root.WriteFile("VLManager/data", EncodeSettingsFile(settings, kDefaultSettingsKey));

    serverPort = FreePort();
    setenv("VOCALON_SERVER_PORT", std::to_string(serverPort).c_str(), 1);
    setenv("VOCALON_PUSH_PORT", std::to_string(pushes.Port()).c_str(), 1);
    setenv("VOCALON_SERVER_ADDRESS", "127.0.0.1", 1);
    server = SpawnProcess(root.InstallProgram("VLHttp", "VLHttpServer"));
    ASSERT_TRUE(server.Valid());
    for (int i = 0; i < 500; ++i) {
      TcpStream probe;
      if (!probe.Connect("127.0.0.1", serverPort, 100ms)) return;
      std::this_thread::sleep_for(20ms);
    }
    FAIL() << "VLHttp did not open its request port";
  }
  void TearDown() override {
    if (server.Valid()) server.Terminate(5s);
  }

  FormatResult<console::LoginReply> Login(const std::string& user, const std::string& password) {
    console::RequestConnection c("127.0.0.1", serverPort, 10s);
    const std::string request = console::LoginRequest(user, password);
    c.WriteAll(request.data(), request.size());
    FormatResult<console::LoginReply> reply = console::ReadLoginReply(c);
    // VLHttp lists the console once the reply is out, then closes: after the close the
    // console's next request finds it logged in.
    char byte;
    EXPECT_THROW(c.ReadExact(&byte, 1), ConnectionError) << "nothing after the reply";
    return reply;
  }

  // The pushes of one connection after another, read by the console's parser and acknowledged,
  // until one of the letter arrives.
  std::optional<console::PushEvent> NextPush(char letter) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      TcpStream stream;
      if (pushes.Accept(stream, 1000ms)) continue;
      stream.SetReadTimeout(5000ms);
      console::PushParser parser;
      std::vector<console::PushEvent> events;
      char buffer[4096];
      while (parser.Current() == console::PushParser::State::NeedMore) {
        std::size_t got = 0;
        if (stream.ReadSome(buffer, sizeof buffer, got) || got == 0) break;
        parser.Feed(std::string_view(buffer, got), events);
      }
      if (parser.Current() != console::PushParser::State::Done) continue;
      (void)stream.SendAll(std::string_view("1", 1));
      if (parser.Letter() == letter && !events.empty()) return events.back();
    }
    return std::nullopt;
  }

  InstallRoot root;
  TcpListener pushes;  // the console's push port
  std::uint16_t serverPort = 0;
  ProcessHandle server;
};

TEST_F(SharedLayouts, TheConsolesLoginRequestIsReadByVLHttp) {
  FormatResult<console::LoginReply> reply = Login(kUser, kPassword);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_TRUE(reply->accepted);
  ASSERT_EQ(reply->users.size(), 1u);
  EXPECT_EQ(reply->users[0].name, kUser);

  const std::vector<std::pair<std::string, std::string>> wrong = {{kUser, "пароль 2"}, {"Оператор2", kPassword}};
  for (const auto& [user, password] : wrong) {
    FormatResult<console::LoginReply> refused = Login(user, password);
    ASSERT_TRUE(refused.ok()) << refused.error();
    EXPECT_FALSE(refused->accepted) << user << " / " << password;
  }
}

TEST_F(SharedLayouts, TheConsolesSettingsPageIsWhatVLHttpStoresAndSendsBack) {
  ASSERT_TRUE(Login(kUser, kPassword).ok());
  console::SettingsBlock page;
  console::GeneralSettings& s = page.general;
  s.startWithConsole = true;
  s.storageFolder = (root / "Записи").string();
  s.databaseMode = true;
  s.databaseFolder = (root / "база").string();
  s.minCallSeconds = 12;
  s.keepDays = 400;
  s.folderLimitPercent = 90;
  s.syncMode = 2;
  s.separateTransferFiles = true;
  s.hiddenExtensions = "101;102";
  s.winTariffFolder = "/srv/тариф";
  s.recordFilterMode = 1;
  s.exceptNumbers = "300-310";
  s.onlyNumbers = "200";
  page.qtFormat = {49, 1625, 1, 0, 65, 8000};
  page.otherFormat = console::kOtherOwnFormat;
  page.sql = {"sqlhost", false, "sa", ""};
  FormatResult<std::string> request = console::BuildSaveSettingsRequest(page);
  ASSERT_TRUE(request.ok()) << request.error();
  {
    console::RequestConnection c("127.0.0.1", serverPort, 10s);
    c.WriteAll(request->data(), request->size());
    char byte;
    EXPECT_THROW(c.ReadExact(&byte, 1), ConnectionError) << "the save has no answer";
  }

  FormatResult<UsersAndSettingsFile> stored = DecodeSettingsFile(root.ReadFile("VLManager/data"), kDefaultSettingsKey);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(Cp1251ToUtf8(stored->StorageFolder), s.storageFolder);
  EXPECT_EQ(Cp1251ToUtf8(stored->DatabaseFolder), s.databaseFolder);
  EXPECT_EQ(Cp1251ToUtf8(stored->WinTariffFolder), s.winTariffFolder);
  EXPECT_EQ(stored->MinCallSeconds, 12);
  EXPECT_EQ(stored->KeepDays, 400);
  EXPECT_EQ(stored->FolderLimitPercent, 90);
  EXPECT_EQ(stored->SyncMode, 2);
  EXPECT_EQ(stored->RecordFilterMode, 1);
  EXPECT_EQ(stored->ExceptNumbers, "300-310");
  EXPECT_EQ(stored->OnlyNumbers, "200");
  EXPECT_TRUE(stored->DatabaseMode);
  EXPECT_TRUE(stored->SeparateTransferFiles);
  EXPECT_FALSE(stored->CtiLogging);
  EXPECT_EQ(stored->QtFileFormat.formatTag, 49);
  EXPECT_EQ(stored->QtFileFormat.avgBytesPerSec, 1625u);
  EXPECT_EQ(stored->QtFileFormat.blockAlign, 65);
  EXPECT_EQ(stored->OtherFileFormat.formatTag, 6);
  EXPECT_EQ(stored->OtherFileFormat.channels, 2);

  // And back through the login reply into the console's copy.
  FormatResult<console::LoginReply> reply = Login(kUser, kPassword);
  ASSERT_TRUE(reply.ok()) << reply.error();
  const console::GeneralSettings& back = reply->settings;
  EXPECT_EQ(back.storageFolder, s.storageFolder);
  EXPECT_EQ(back.databaseFolder, s.databaseFolder);
  EXPECT_EQ(back.winTariffFolder, s.winTariffFolder);
  EXPECT_EQ(back.minCallSeconds, 12);
  EXPECT_EQ(back.keepDays, 400);
  EXPECT_EQ(back.folderLimitPercent, 90);
  EXPECT_EQ(back.syncMode, 2);
  EXPECT_EQ(back.hiddenExtensions, "101;102");
  EXPECT_EQ(back.exceptNumbers, "300-310");
  EXPECT_EQ(back.onlyNumbers, "200");
  EXPECT_EQ(reply->qtFormat.formatTag, 49);
  EXPECT_EQ(reply->qtFormat.avgBytesPerSec, 1625);
  EXPECT_EQ(reply->otherFormat.channels, 2);
}

TEST_F(SharedLayouts, ANoticeAsVLManagerWritesItReachesTheConsoleAsItsNewRecordPush) {
  ASSERT_TRUE(Login(kUser, kPassword).ok());  // listed online: pushes come to 127.0.0.1
  NewRecordNotice notice{"KORVID_QT101603", "02", Utf8ToCp1251("Приёмная"), "15.03.2024 10 11 12", "00 01 05",
                         BuildRecordInfoBlock("5551234", "101-103", "84951234567")};
  const std::string bytes = EncodeNewRecordNotice(notice);
  const fs::path staged = root.TempDataDir() / ".play1";
  {
    std::ofstream(staged, std::ios::binary) << bytes;
  }
  fs::rename(staged, root.TempDataDir() / "play1");

  std::optional<console::PushEvent> event = NextPush('a');
  ASSERT_TRUE(event);
  const auto* push = std::get_if<console::NewRecordPush>(&*event);
  ASSERT_TRUE(push);
  EXPECT_EQ(push->serial, "KORVID_QT101603");
  EXPECT_EQ(push->channel, "02");
  EXPECT_EQ(push->lineName, "Приёмная");
  EXPECT_EQ(push->dateTime, "15.03.2024 10 11 12");
  EXPECT_EQ(push->length, "00 01 05");
  EXPECT_EQ(push->number, "5551234");
  EXPECT_EQ(push->extensions, "101-103");
  EXPECT_EQ(push->callerId, "84951234567");
  EXPECT_EQ(push->mark, "0");
}

}  // namespace
}  // namespace vl::test
