// The call-accounting import on Calls.dbf files written by shapelib (a dBase writer of its own,
// ending its files with 0x1A as dBase does) and on collector logs.
#include "manager/WintariffTh.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "manager/ManagerLog.h"
#include "manager/tests/CallsDbfFixture.h"
#include "tests/support/TempDir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::CallsDbf;
using test::TariffRecord;

TariffRecord Call(int i, std::string mark = " ") {
  const std::string n = std::to_string(i);
  return {"2026121" + n, "T" + n, "2" + n, "55500" + n, std::move(mark), "A" + n, "B" + n, "Caller " + n};
}

class WintariffThTest : public ::testing::Test {
 protected:
  WintariffThTest() { SetManagerLogPath((dir.Path() / "VLManager.log").string()); }
  ~WintariffThTest() override { SetManagerLogPath({}); }

  std::string Log() const {
    std::ifstream in(dir.Path() / "VLManager.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  test::TempDir dir;
  CallsDbf dbf{dir.Path() / "Calls.dbf"};
  CallInfoTables tables;
  ManualClock clock;
  WintariffTh import{dir.Path().string(), tables, {}, clock};
};

TEST_F(WintariffThTest, RecordsSinceTheLastChangeComeNewestFirstWithTheirFields) {
  for (bool half : {false, true}) {
    SCOPED_TRACE(half ? "half a record behind" : "whole records");
    test::TempDir folder;
    CallsDbf file(folder.Path() / "Calls.dbf");
    CallInfoTables t;
    WintariffTh th(folder.Path().string(), t, {}, clock);
    file.Append(Call(0));
    file.Append(Call(1));
    th.ReadCallsDbf(1, false);  // there before the import began: never taken
    file.Append(Call(2));
    file.Append(Call(3, "*"));
    file.Append(Call(4));
    if (half) file.AppendHalfRecord();
    th.HandleTariffFile("calls.dbf");
    const std::vector<CallInfoRow> rows = t.CallInfoRows();
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      const TariffRecord want = Call(static_cast<int>(4 - k));
      EXPECT_EQ(rows[k].number, want.number);
      EXPECT_EQ(rows[k].extension, want.extension);
      EXPECT_EQ(rows[k].callerId, want.callerId);
      EXPECT_EQ(rows[k].trunkLine, want.trunk);
      EXPECT_EQ(rows[k].flag, k == 1 ? 1 : 0);  // the '*' mark
      EXPECT_EQ(rows[k].added, clock.WallNow());
    }
    th.HandleTariffFile("CALLS.DBF");  // nothing new
    EXPECT_EQ(t.CallInfoRows().size(), 3u);
  }
}

TEST_F(WintariffThTest, DeletedRecordsAreNeverTaken) {
  import.ReadCallsDbf(1, false);
  dbf.Append(Call(1));
  dbf.Append(Call(2), true);
  dbf.Append(Call(3), true);
  import.HandleTariffFile("Calls.dbf");
  const std::vector<CallInfoRow> rows = tables.CallInfoRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, Call(1).number);
}

TEST_F(WintariffThTest, AtMostTenRecordsAChangeAndNoneFromBeforeTheFile) {
  import.ReadCallsDbf(1, false);  // an empty file: nothing to remember
  for (int i = 0; i < 15; ++i) dbf.Append(Call(i));
  import.HandleTariffFile("calls.dbf");
  const std::vector<CallInfoRow> rows = tables.CallInfoRows();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().number, Call(14).number);
  EXPECT_EQ(rows.back().number, Call(5).number);
}

TEST_F(WintariffThTest, AnotherRecordLengthIsLoggedOnceAndItsRecordsStillRead) {
  const fs::path path = dir.Path() / "Calls.dbf";
  {
    DBFHandle h = DBFCreate(path.c_str());
    DBFAddField(h, "A", FTString, 160, 0);
    DBFClose(h);
  }
  import.ReadCallsDbf(1, false);
  import.HandleTariffFile("calls.dbf");
  const std::string log = Log();
  EXPECT_NE(log.find("record length 161"), std::string::npos) << log;
  EXPECT_EQ(log.find("record length 161"), log.rfind("record length 161"));
}

TEST_F(WintariffThTest, AHeaderThatPointsPastTheFileReadsNothing) {
  const fs::path path = dir.Path() / "Calls.dbf";
  dbf.Append(Call(1));
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes[4] = '\x7f';  // a record count far beyond the file
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  import.HandleTariffFile("calls.dbf");
  ASSERT_EQ(tables.CallInfoRows().size(), 1u);  // only the whole record there is
  EXPECT_EQ(tables.CallInfoRows()[0].number, Call(1).number);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, 7);
  import.HandleTariffFile("calls.dbf");
  EXPECT_EQ(tables.CallInfoRows().size(), 1u);
}

TEST_F(WintariffThTest, MissingCallsFileIsLoggedInTheProgramsWords) {
  fs::remove(dir.Path() / "Calls.dbf");
  import.HandleTariffFile("calls.dbf");
  EXPECT_NE(Log().find(" Ошибка доступа к файлу " + (dir.Path() / "Calls.dbf").string() + ". Файл не существует.\n"),
            std::string::npos)
      << Log();
}

TEST_F(WintariffThTest, CollectorLogTailGivesTrunkAndExtension) {
  struct Case {
    std::string text;
    std::string trunk, extension;
  } cases[] = {
      // Counted from the end: the 16th comma leads the trunk, the 19th the extension.
      {"old line,,,,,,,,,,,,,,,,,,,,\n17.12.2026,10:00:00, 201 ,y,z, 05 ,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o\n", "05", "201"},
      {"a,b,c\n", "", ""},
  };
  for (const Case& c : cases) {
    CallInfoTables t;
    WintariffTh th(dir.Path().string(), t, {}, clock);
    std::ofstream(dir.Path() / "PbxCollect01.log", std::ios::binary | std::ios::trunc) << c.text;
    th.HandleTariffFile("PBXCOLLECT01.LOG");
    ASSERT_EQ(t.CallInfoRows().size(), 1u);
    EXPECT_EQ(t.CallInfoRows()[0].trunkLine, c.trunk);
    EXPECT_EQ(t.CallInfoRows()[0].extension, c.extension);
    EXPECT_EQ(t.CallInfoRows()[0].number, "");
  }
}

}  // namespace
}  // namespace vl
