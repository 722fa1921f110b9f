#include "manager/MoveFile.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "manager/ManagerLog.h"
#include "tests/support/InstallRoot.h"

namespace vl {
namespace {

TEST(MoveFile, ReadsTheFieldsOfTheName) {
  auto f = ReadRecordingFields("017.12.2026 10 30 05 KORVID_QT101603 - 3.wav");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->callKey, "17.12.2026 10 30 05");
  EXPECT_EQ(f->dayText, "20261217");
  EXPECT_EQ(f->timeText, "10 30 05");
  EXPECT_EQ(f->deviceSerial, "KORVID_QT101603");
  EXPECT_EQ(f->lineText, "03");
  EXPECT_EQ(ReadRecordingFields("032.xx.2026 10 30 05 KORVID_QT101603 - 3.wav"), std::nullopt);
  EXPECT_EQ(ReadRecordingFields("0short.wav"), std::nullopt);
}

TEST(MoveFile, StoredNameReplacesCharactersNoFileNameMayHold) {
  struct Case {
    std::string line, time, expected;
  } cases[] = {
      {"a\\b/c|d:e*f?g\"h<i>j", "10 30 05", "a0b0c0d0e0f0g0h0i0j103005.wav"},
      {"Line 3/A:1", "10 15 30", "Line 30A01101530.wav"},
      {"\xcb\xe8\xed\xe8\xff", "10 30 05", "Линия103005.wav"},
      // A time field that is not eight characters once trimmed is used as it stands.
      {"L", "9 1 2   ", "L9 1 2.wav"},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredRecordingName(c.line, c.time), c.expected) << c.line;
}

TEST(MoveFile, NumberFilter) {
  struct Case {
    int mode;
    std::vector<std::string> extensions;
    bool keep;
  } cases[] = {
      {0, {}, true},          {0, {"101"}, false},      {0, {"101", "300"}, true}, {0, {"300"}, true},
      {1, {}, false},         {1, {"201"}, true},       {1, {"201", "300"}, false}, {2, {"201"}, false},
  };
  for (const Case& c : cases) {
    ManagerSettings s;
    s.recordFilterMode = c.mode;
    s.exceptNumbers = "100-105";
    s.onlyNumbers = "200-205";
    EXPECT_EQ(PassesNumberFilter(s, c.extensions), c.keep) << c.mode << " " << c.extensions.size();
  }
}

TEST(MoveFile, EmptyServerSettingMakesNoSqlServerConnection) {
  test::TempDir dir;
  SetManagerLogPath((dir / "VLManager.log").string());
  SettingsStore store;
  RecordsConnection records;
  ManagerContext context;
  context.settings = &store;
  context.records = &records;
  IntakeEffects effects = MakeIntakeEffects(context, "0rec.wav");
  CallRow row{"L1", "20261217", "10 30 05", "00 00 03", "", 0, "", ""};
  for (const char* server : {"", "127.0.0.1"}) {
    ManagerSettings s;
    s.databaseFolder = dir.Path().string();
    s.sql.server = server;
    store.Set(s);
    EXPECT_TRUE(effects.writeRow(row, false));
  }
  // Only the set server was tried (and, with nothing listening, failed and was logged once).
  std::string log = test::ReadAll(dir / "VLManager.log");
  size_t first = log.find("not copied to the SQL Server");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("not copied", first + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace vl
