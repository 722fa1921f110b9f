#include <gtest/gtest.h>

#include "console/core/LinesState.h"
#include "console/core/LiveAudio.h"

namespace vl::console {
namespace {

LinesState TwoDevices() {
  LinesState s;
  for (int n = 1; n <= 4; ++n) s.AddRow("KORVID_QT101603", "T" + std::to_string(n), std::to_string(n), true);
  for (int n = 1; n <= 8; ++n) s.AddRow("KORVID_QC100001", std::to_string(200 + n), std::to_string(n), false);
  s.SetDeviceKind("KORVID_QT101603", false);
  s.SetDeviceKind("KORVID_QC100001", true);
  return s;
}

TEST(LinesStateTest, BusyAndFreeFollowTheCallPushes) {
  LinesState s = TwoDevices();
  EXPECT_TRUE(s.MarkLineBusy("KORVID_QT101603", "2"));
  EXPECT_FALSE(s.MarkLineBusy("KORVID_QT101603", " 2 "));  // the same row, once
  EXPECT_TRUE(s.IsBusy(1));
  s.ShowLineNumber("KORVID_QT101603", "2", "100", "Исх.: 100");
  EXPECT_TRUE(s.MarkLineFree("KORVID_QT101603", "2", false));
  EXPECT_FALSE(s.IsBusy(1));
  EXPECT_EQ(s.Rows()[1].number, "100");  // "0" keeps the number
  s.MarkLineBusy("KORVID_QT101603", "2");
  s.MarkLineFree("KORVID_QT101603", "2", true);
  EXPECT_EQ(s.Rows()[1].number, "");
  EXPECT_EQ(s.Rows()[1].direction, "");
  EXPECT_FALSE(s.MarkLineFree("KORVID_QT999999", "2", true));  // not on the page
  EXPECT_EQ(s.FindRow("KORVID_QC100001", "8"), 11);
}

TEST(LinesStateTest, NumbersNeedNoBusyLineButCallInfoDoes) {
  LinesState s = TwoDevices();
  EXPECT_TRUE(s.ShowLineNumber("KORVID_QT101603", "3", "555", "Вх.: 555"));
  EXPECT_EQ(s.Rows()[2].direction, "Вх.: 555");
  // Trunk line matched by name, extension line by number; only busy rows are written.
  EXPECT_FALSE(s.ShowLineNumberRetry("T1", "777", "Исх.: 777"));
  s.MarkLineBusy("KORVID_QT101603", "1");
  EXPECT_TRUE(s.ShowLineNumberRetry("T1", "777", "Исх.: 777"));
  EXPECT_EQ(s.Rows()[0].number, "777");
  s.MarkLineBusy("KORVID_QC100001", "3");
  EXPECT_TRUE(s.ShowLineNumberRetry("whatever", "0203", "Вх.: 0203"));  // 203 as integers
  EXPECT_EQ(s.Rows()[6].number, "0203");
}

// Numbers and clears of a line carry their connection order; one that comes late loses.
TEST(LinesStateTest, ALateNumberOrClearDoesNotOverwriteANewerOne) {
  LinesState s = TwoDevices();
  EXPECT_TRUE(s.ShowLineNumber("KORVID_QT101603", "2", "", "Исх.: 5551234", 7));
  EXPECT_FALSE(s.ShowLineNumber("KORVID_QT101603", "2", "", "Исх.: 555", 3));
  EXPECT_FALSE(s.ShowLineNumber("KORVID_QT101603", "2", "", "Исх.: 555", 7));
  EXPECT_EQ(s.Rows()[1].direction, "Исх.: 5551234");
  EXPECT_TRUE(s.ShowLineNumber("KORVID_QT101603", "3", "", "Исх.: 1", 2));  // each line counts alone
  s.MarkLineBusy("KORVID_QT101603", "2");
  EXPECT_TRUE(s.MarkLineFree("KORVID_QT101603", "2", true, 6));  // older clear: busy goes, number stays
  EXPECT_EQ(s.Rows()[1].direction, "Исх.: 5551234");
  EXPECT_TRUE(s.MarkLineFree("KORVID_QT101603", "2", true, 9));
  EXPECT_EQ(s.Rows()[1].direction, "");
  EXPECT_FALSE(s.ShowLineNumber("KORVID_QT101603", "2", "", "Исх.: 5551234", 8));
  EXPECT_EQ(s.Rows()[1].direction, "");
  EXPECT_TRUE(s.ShowLineNumber("KORVID_QT101603", "2", "", "Вх.: 42", 0));  // unordered: always
  EXPECT_EQ(s.Rows()[1].direction, "Вх.: 42");
}

TEST(LinesStateTest, OnlineRowsFollowTheDevice) {
  LinesState s = TwoDevices();
  EXPECT_TRUE(s.SetDeviceOnline("KORVID_QC100001", true));
  EXPECT_FALSE(s.SetDeviceOnline("KORVID_QC100001", true));
  EXPECT_TRUE(s.IsOnline(11));
  EXPECT_TRUE(s.SetDeviceOnline("KORVID_QT101603", false));
  EXPECT_FALSE(s.IsOnline(0));
}

TEST(LinesStateTest, LineNamesGroupByFamilyAndRefuseDuplicates) {
  LinesState s = TwoDevices();
  s.AddRow("KORVID_Q7YK0005", "q7", "1", true);
  auto groups = s.LineNames();
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups->qt.serials, std::vector<std::string>{"KORVID_QT101603"});
  EXPECT_EQ(groups->qt.names.size(), 4u);
  EXPECT_EQ(groups->qc.names.size(), 8u);
  ASSERT_EQ(groups->qms.serials, std::vector<std::string>{"KORVID_Q7YK0005"});
  ASSERT_EQ(groups->qms.names.size(), 40u);
  EXPECT_EQ(groups->qms.names[0], "q7");
  EXPECT_EQ(groups->qms.names[39], "");
  s.Rows()[5].name = " T1 ";  // another device's row takes a name in use
  EXPECT_FALSE(s.LineNames());
  EXPECT_EQ(s.FirstDuplicateName(), 5);
  s.Rows()[5].name = "";
  s.Rows()[6].name = "";  // empty names may repeat
  EXPECT_TRUE(s.LineNames());
}

TEST(LinesStateTest, LineKeysUseQcCodes) {
  EXPECT_EQ(LineKey("KORVID_QC100001", "3"), "KORVID_QC10000121");
  EXPECT_EQ(LineKey("KORVID_QC100001", "8"), "KORVID_QC10000142");
  EXPECT_EQ(LineKey("KORVID_QC100001", "9"), "KORVID_QC100001");
  EXPECT_EQ(LineKey("KORVID_QM100004", "40"), "KORVID_QM10000440");
}

// Removing the QT device above a QB device: the QB rows move up by four, its online and busy
// rows and the listened row with them; removing the listened device stops listening.
TEST(LinesStateRemoval, RowsBelowMoveUpWithTheirMarks) {
  LinesState lines;
  lines.AddDeviceRows("KORVID_QT101603", 4, true);
  lines.AddDeviceRows("KORVID_QB100003", 30, true);
  lines.AddDeviceRows("KORVID_Q7YK0005", 1, false);
  lines.SetDeviceKind("KORVID_QT101603", true);
  lines.SetDeviceKind("KORVID_QB100003", false);
  lines.SetBusy(2, true);
  lines.SetBusy(10, true);
  lines.listenRow = 12;
  auto removal = lines.RemoveDevice("KORVID_QT101603");
  EXPECT_EQ(removal.firstRow, 0);
  EXPECT_EQ(removal.rows, 4);
  EXPECT_FALSE(removal.listenedLineRemoved);
  EXPECT_EQ(lines.RowCount(), 31);
  EXPECT_EQ(lines.Rows()[0].serial, "KORVID_QB100003");
  EXPECT_TRUE(lines.IsBusy(6));
  EXPECT_FALSE(lines.IsBusy(2));
  EXPECT_FALSE(lines.IsBusy(10));
  EXPECT_TRUE(lines.IsOnline(29));
  EXPECT_FALSE(lines.IsOnline(30));  // the Q7Y's row, offline
  EXPECT_EQ(lines.listenRow, 8);
  EXPECT_FALSE(lines.DeviceKind("KORVID_QT101603"));
  EXPECT_EQ(lines.DeviceKind("KORVID_QB100003"), false);

  auto listened = lines.RemoveDevice("KORVID_QB100003");
  EXPECT_TRUE(listened.listenedLineRemoved);
  EXPECT_EQ(lines.listenRow, -1);
  EXPECT_EQ(lines.RowCount(), 1);
  EXPECT_EQ(lines.Rows()[0].serial, "KORVID_Q7YK0005");
  EXPECT_EQ(lines.RemoveDevice("KORVID_QB100003").rows, 0);
  lines.RemoveDevice("KORVID_Q7YK0005");
  EXPECT_EQ(lines.RowCount(), 0);
}

}  // namespace
}  // namespace vl::console
