// The settings thread's control of the workers: loads of `data` written as a console saves it.
#include "manager/GetDataTh.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "common/Names.h"
#include "common/SettingsFile.h"
#include "common/platform/ExchangeFile.h"
#include "tests/support/TempDir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

class GetDataThTest : public ::testing::Test {
 protected:
  GetDataThTest() {
    setenv(names::kLockFolderEnv, (dir.Path() / "locks").c_str(), 1);
    setenv(names::kRegistryFileEnv, (dir.Path() / "registry.ini").c_str(), 1);
    for (const fs::path& p : {manager, service, storage}) fs::create_directories(p);
    workers.serviceFolder = service.string();
    workers.tables = &tables;
    th = std::make_unique<GetDataTh>(manager.string(), store, std::function<void()>{}, workers);
  }
  ~GetDataThTest() override {
    th.reset();
    unsetenv(names::kLockFolderEnv);
    unsetenv(names::kRegistryFileEnv);
  }

  void Load(int syncMode, int keepDays = 0, int percent = 100) {
    UsersAndSettingsFile f;
    f.StorageFolder = storage.string();
    f.SyncMode = syncMode;
    f.WinTariffFolder = storage.string();
    f.KeepDays = keepDays;
    f.FolderLimitPercent = percent;
    ASSERT_FALSE(WriteExchangeFile(manager / "data", EncodeSettingsFile(f, kDefaultSettingsKey)));
    th->LoadManagerSettings();
  }

  test::TempDir dir;
  fs::path manager = dir.Path() / "VLManager";
  fs::path service = dir.Path() / "VLService";
  fs::path storage = dir.Path() / "store";
  SettingsStore store;
  CallInfoTables tables;
  WorkerSetup workers;
  std::unique_ptr<GetDataTh> th;
};

TEST_F(GetDataThTest, NoDataStartsNoWorkerNotEvenTheTelephonyIntake) {
  th->LoadManagerSettings();
  EXPECT_FALSE(th->CtiRunning());
  EXPECT_FALSE(th->ImportRunning());
  EXPECT_FALSE(th->RetentionRunning());
}

TEST_F(GetDataThTest, ImportFollowsSyncModeAndTheTelephonyIntakeRunsFromTheFirstLoad) {
  Load(0);
  EXPECT_TRUE(th->CtiRunning());
  EXPECT_FALSE(th->ImportRunning());

  tables.AddImportedCallInfoRow({"555", "201", "", "05", 0, {}});
  tables.AddDchRow({3, "201", "555", "KORVID_QB000001"});
  Load(1);
  EXPECT_TRUE(th->ImportRunning());
  EXPECT_TRUE(tables.CallInfoRows().empty());  // a new import starts on an empty call table
  EXPECT_EQ(tables.DchCount(), 1u);

  Load(0);
  EXPECT_FALSE(th->ImportRunning());
  EXPECT_TRUE(th->CtiRunning());
  Load(1);
  EXPECT_TRUE(th->ImportRunning());
  Load(3);
  EXPECT_FALSE(th->ImportRunning());
  EXPECT_TRUE(th->CtiRunning());
}

TEST_F(GetDataThTest, RetentionKeepsTheRulesItWasStartedWith) {
  Load(0, 30, 100);
  ASSERT_TRUE(th->RetentionRunning());
  EXPECT_EQ(th->RetentionRunning()->keepDays, 30);
  EXPECT_EQ(th->RetentionRunning()->storageFolder, storage.string());
  Load(0, 10, 100);  // a running retention keeps 30
  EXPECT_EQ(th->RetentionRunning()->keepDays, 30);
  Load(0, 0, 100);
  EXPECT_FALSE(th->RetentionRunning());
  Load(0, 10, 100);
  ASSERT_TRUE(th->RetentionRunning());
  EXPECT_EQ(th->RetentionRunning()->keepDays, 10);
  Load(0, 0, 90);  // the size rule alone keeps it running, still with its 10 days
  ASSERT_TRUE(th->RetentionRunning());
  EXPECT_EQ(th->RetentionRunning()->keepDays, 10);
}

}  // namespace
}  // namespace vl
