#include "manager/ManagerSettings.h"

#include <gtest/gtest.h>

#include "common/SettingsFile.h"
#include "common/platform/ExchangeFile.h"
#include "tests/support/TempDir.h"
#include "manager/ManagerLog.h"
#include "tests/support/InstallRoot.h"

namespace vl {
namespace {

class ManagerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetManagerLogPath((dir_ / "VLManager.log").string()); }
  void Write(const std::string& name, const std::string& bytes) {
    ASSERT_FALSE(WriteExchangeFile(dir_ / name, bytes, kPrivateFile));
  }
  std::string Data(int minCall, const std::string& storage) {
    UsersAndSettingsFile f;
    f.Users.push_back({"admin", "", "", "", true, true, true, true});
    f.StorageFolder = storage;
    f.MinCallSeconds = minCall;
    f.SyncMode = 2;
    f.DatabaseMode = true;
    return EncodeSettingsFile(f, kDefaultSettingsKey);
  }
  test::TempDir dir_;
};

TEST_F(ManagerSettingsTest, MissingIniIsCreatedEmptyAndMissingDataChangesNothing) {
  ManagerSettings s;
  s.sql.server = "old";
  LoadManagerSettings(dir_.Path().string(), kDefaultSettingsKey, s);
  EXPECT_EQ(s.sql.server, "");
  EXPECT_FALSE(s.dataLoaded);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "sql server.ini"));
}

TEST_F(ManagerSettingsTest, IniIsReadLineByLineAtTheFirstEquals) {
  Write("sql server.ini", "servername = host=1\r\nwindows authorization = false\r\nuser = sa\r\npassword = a=b=c\r\n");
  ManagerSettings s;
  LoadManagerSettings(dir_.Path().string(), kDefaultSettingsKey, s);
  EXPECT_EQ(s.sql.server, "host=1");
  EXPECT_FALSE(s.sql.windowsAuth);
  EXPECT_EQ(s.sql.user, "sa");
  EXPECT_EQ(s.sql.password, "a=b=c");
}

TEST_F(ManagerSettingsTest, DataIsAppliedWholeOrNotAtAll) {
  std::string good = Data(5, "/store");
  Write("data", good);
  ManagerSettings s;
  LoadManagerSettings(dir_.Path().string(), kDefaultSettingsKey, s);
  ASSERT_TRUE(s.dataLoaded);
  EXPECT_EQ(s.minCallSeconds, 5);
  EXPECT_EQ(s.syncMode, 2);
  EXPECT_EQ(s.storageFolder, "/store");
  EXPECT_EQ(s.databaseFolder, dir_.Path().string());  // empty setting: the VLManager folder

  std::string changed = Data(30, "/other");
  std::string lying = changed;
  lying[4] = '\x7f';  // the first user's name claims more bytes than follow
  for (const std::string& bad : {changed.substr(0, changed.size() - 3), lying}) {
    Write("data", bad);
    LoadManagerSettings(dir_.Path().string(), kDefaultSettingsKey, s);
    EXPECT_EQ(s.minCallSeconds, 5);
    EXPECT_EQ(s.storageFolder, "/store");
  }
  EXPECT_NE(test::ReadAll(dir_ / "VLManager.log").find("data refused"), std::string::npos);
}

}  // namespace
}  // namespace vl
