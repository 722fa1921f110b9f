// The telephony intake's files: read, applied and deleted, with their log lines.
#include "manager/CtiTh.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>

#include "common/CtiEventRecord.h"
#include "common/DchRecord.h"
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "manager/ManagerLog.h"
#include "tests/support/TempDir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

class CtiThTest : public ::testing::Test {
 protected:
  CtiThTest() {
    fs::create_directories(service);
    fs::create_directories(manager);
    SetManagerLogPath((manager / "VLManager.log").string());
    ManagerSettings s;
    s.ctiLogging = true;
    settings.Set(s);
  }
  ~CtiThTest() override { SetManagerLogPath({}); }

  // Drops one file into the folder and hands its change to the intake.
  void Drop(const std::string& name, const std::string& bytes) {
    ASSERT_FALSE(WriteExchangeFile(service / name, bytes));
    cti.HandleCtiFile(name);
    EXPECT_FALSE(fs::exists(service / name)) << name;
  }
  void Event(CtiEventKind kind, const CtiEventFields& fields) {
    const auto bytes = EncodeCtiEventRecord(fields);
    Drop(*BuildCtiEventFileName({kind, ++counter}), std::string(bytes.begin(), bytes.end()));
  }
  std::string Read(std::string_view name) const {
    std::ifstream in(manager / std::string(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  test::TempDir dir;
  fs::path service = dir.Path() / "VLService";
  fs::path manager = dir.Path() / "VLManager";
  SettingsStore settings;
  CallInfoTables tables;
  ManualClock clock;
  CtiTh cti{service.string(), manager.string(), tables, settings, clock};
  int counter = 0;
};

TEST_F(CtiThTest, LineDataGoesIntoItsTableAndDChLog) {
  const auto bytes = EncodeDchRecord({5, "201", "55512345678901234567890123456789012"});
  Drop(*BuildDchFileName({"KORVID_QB000001", 7}), std::string(bytes.begin(), bytes.end()));
  const std::vector<DchRow> rows = tables.DchRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, 5);
  EXPECT_EQ(rows[0].firstText, "201");
  EXPECT_EQ(rows[0].secondText, "55512345678901234567890123456789012");
  EXPECT_EQ(rows[0].deviceSerial, "KORVID_QB000001");
  EXPECT_EQ(Read(names::kDchLog), "201                 5                   55512345678901234567\n");
}

TEST_F(CtiThTest, CallEventsArePairedPublishedAndLoggedToVLCtiLog) {
  Event(CtiEventKind::CallData, {"CO 05", "0x1a", "5551234 Smith", "201"});
  Event(CtiEventKind::StateData, {"CO 05", "0x1a", "2", ""});  // read, deleted, nothing else
  Event(CtiEventKind::CallData, {"EXT201", "0x1a", "5551234 Smith", "201"});
  Event(CtiEventKind::ChangeOutData, {"EXT201", "0x1a", "x", "y"});
  clock.Advance(std::chrono::milliseconds(1500));
  Event(CtiEventKind::DeleteData, {"CO 05", "0x1a", "5551234 Smith", "201"});
  const std::vector<CallInfoRow> rows = tables.CallInfoRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].trunkLine, "05");
  EXPECT_EQ(rows[0].extension, "201");
  EXPECT_EQ(rows[0].number, "incoming");
  EXPECT_EQ(rows[0].callerId, "5551234 Smith");
  const std::string date = CtiDateTimeText(clock.WallNow());
  EXPECT_EQ(Read(names::kCtiLog), date + std::string(20 - date.size(), ' ') +
                                      "CO 05               201                 incoming            "
                                      "5551234 Smith       0                   \n");
}

TEST_F(CtiThTest, FilesOfOtherSizesOrNamesChangeNothing) {
  Drop("calldata9", std::string(150, ' '));  // not a call event: dropped, logged
  EXPECT_NE(Read("VLManager.log").find("calldata9"), std::string::npos);
  ASSERT_FALSE(WriteExchangeFile(service / "heartbeat", "x"));
  cti.HandleCtiFile("heartbeat");
  EXPECT_TRUE(fs::exists(service / "heartbeat"));  // not ours
  EXPECT_TRUE(cti.Calls().Calls().empty());
}

}  // namespace
}  // namespace vl
