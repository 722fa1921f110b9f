#include <gtest/gtest.h>

#include "console/core/DevicePlacement.h"
#include "console/core/LanguageTable.h"

namespace vl::console {
namespace {

struct Page {
  PoolUse pools;
  int nextTop = -1;
  int rows = 0;
  bool rights = true;

  PlacementPlan Add(const std::string& serial, bool connected = true, bool atLogin = true) {
    PlacementInput in;
    in.serial = serial;
    in.connected = connected;
    in.atLogin = atLogin;
    in.mayChangeSettings = rights;
    in.top = -1 + kRowPitch * rows;
    in.frameWidth = 712;
    in.windowWidth = 977;
    in.entry = [](int n) { return std::string(BuiltInTexts()[static_cast<std::size_t>(n)]); };
    PlacementPlan plan = PlanDevicePanel(in, pools);
    TakeControls(pools, plan);
    rows += plan.lines;
    nextTop = in.top + plan.blockHeight;
    return plan;
  }
};

const PlacedControl* Find(const PlacementPlan& plan, Pool pool) {
  for (const auto& c : plan.controls)
    if (c.pool == pool && c.visible) return &c;
  for (const auto& c : plan.controls)
    if (c.pool == pool) return &c;
  return nullptr;
}

TEST(DevicePlacementTest, BlocksStackBesideTheirRows) {
  Page page;
  PlacementPlan qt = page.Add("KORVID_QT101603");
  ASSERT_TRUE(qt.placed);
  EXPECT_EQ(Find(qt, Pool::DeviceImages)->top, -1);
  EXPECT_EQ(Find(qt, Pool::DeviceImages)->height, 81);
  EXPECT_EQ(Find(qt, Pool::DeviceImages)->name, "zKORVID_QT101603");
  EXPECT_EQ(Find(qt, Pool::DeviceTitleLabels)->text, "СЕР. НОМЕР  QT101603");
  EXPECT_EQ(Find(qt, Pool::DeviceTitleLabels)->top, 12);
  EXPECT_EQ(Find(qt, Pool::DeviceTitleLabels)->left, 712 - 244);
  EXPECT_EQ(Find(qt, Pool::DeviceDeleteButtons)->top, -1 + 52);
  EXPECT_EQ(Find(qt, Pool::Qt4PanelButtons), nullptr);  // a plain QT has no settings button
  PlacementPlan qb = page.Add("KORVID_QB100003");
  EXPECT_EQ(Find(qb, Pool::DeviceImages)->top, 79);
  EXPECT_EQ(page.nextTop, 679);
  EXPECT_EQ(page.rows, 34);
  EXPECT_EQ(Find(qb, Pool::QbSyncValueLabels)->text, "Да");
  EXPECT_EQ(Find(qb, Pool::DeviceQualityBars)->top, 79 + 141);
  EXPECT_EQ(Find(qb, Pool::DeviceImages)->slot, 1);
}

TEST(DevicePlacementTest, Q7yHasNoTailAndATitleHigherUp) {
  Page page;
  PlacementPlan q7 = page.Add("KORVID_Q7YK0005");
  EXPECT_EQ(q7.lines, 1);
  EXPECT_EQ(Find(q7, Pool::DeviceTitleLabels)->top, 3);
  EXPECT_EQ(Find(q7, Pool::DeviceStateLabels), nullptr);
  EXPECT_EQ(Find(q7, Pool::DeviceDeleteButtons), nullptr);
  EXPECT_EQ(Find(q7, Pool::Q7yPanels)->left, 977 - 534);
  EXPECT_FALSE(*Find(q7, Pool::Q7yPanels)->visible);
  PlacementPlan qt = page.Add("KORVID_QT101603");
  EXPECT_EQ(Find(qt, Pool::DeviceImages)->top, 19);
  EXPECT_EQ(page.rows, 5);
}

TEST(DevicePlacementTest, EnabledStatesFollowConnectionLoginAndRights) {
  Page page;
  page.rights = false;
  PlacementPlan qb = page.Add("KORVID_QB100003", true, false);  // reported after the login
  EXPECT_EQ(Find(qb, Pool::QbSyncValueLabels)->text, "Нет");
  EXPECT_EQ(*Find(qb, Pool::QbSyncValueLabels)->color, kRed);
  EXPECT_FALSE(*Find(qb, Pool::QbDetectButtons)->enabled);
  EXPECT_FALSE(*Find(qb, Pool::DeviceQualityBars)->enabled);
  EXPECT_EQ(*Find(qb, Pool::DeviceQualityBars)->position, 0);
  EXPECT_FALSE(*Find(qb, Pool::DeviceDeleteButtons)->enabled);
  PlacementPlan qms = page.Add("KORVID_QM100004", false);
  EXPECT_EQ(Find(qms, Pool::DeviceStateLabels)->text, "ОТКЛЮЧЕНО");
  EXPECT_EQ(Find(qms, Pool::QmsMacEdits)->name, "oKORVID_QM100004");
  EXPECT_EQ(Find(qms, Pool::QmsPort8Labels)->name, "АKORVID_QM100004");
  EXPECT_EQ(Find(qms, Pool::QmsResetButtons)->top, 599 + 600);  // after 30 QB rows
  EXPECT_FALSE(*Find(qms, Pool::QmsSaveButtons)->enabled);
  // A QT4 without the network mark has its network part disabled even when connected.
  PlacementPlan qt4 = page.Add("KORVID_QT410012");
  bool macDisabled = false;
  for (const auto& c : qt4.controls)
    if (c.pool == Pool::Qt4MacEdits && c.enabled == false) macDisabled = true;
  EXPECT_TRUE(macDisabled);
}

TEST(DevicePlacementTest, QbxNamesCarryTheSerial) {
  Page page;
  PlacementPlan qbx = page.Add("KORVID_QB1X0001");
  EXPECT_EQ(Find(qbx, Pool::QbMsk1Edits)->name, "eKORVID_QB1X0001");
  EXPECT_EQ(Find(qbx, Pool::QbxMacEdits)->name, "qKORVID_QB1X0001");
  EXPECT_EQ(Find(qbx, Pool::QbxE1Line2Boxes)->left, 712 - 150);
}

// More devices than a pool holds: no block, no crash, the reason says so.
TEST(DevicePlacementTest, DevicesBeyondThePoolsGetNoBlock) {
  Page page;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(page.Add("KORVID_QM10000" + std::to_string(i)).placed);
  PlacementPlan fourth = page.Add("KORVID_QM100009");
  EXPECT_FALSE(fourth.placed);
  EXPECT_NE(fourth.refusal.find("device limit reached"), std::string::npos);
  EXPECT_EQ(fourth.lines, 40);  // its rows are still due
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(page.Add("KORVID_QB10000" + std::to_string(i)).placed);
  EXPECT_FALSE(page.Add("KORVID_QB100009").placed);
  Page many;
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(many.Add("KORVID_QT1000" + std::to_string(10 + i)).placed);
  EXPECT_FALSE(many.Add("KORVID_QT100099").placed);
  PlacementPlan unknown = page.Add("KORVID_QZ100001");
  EXPECT_FALSE(unknown.placed);
  EXPECT_EQ(unknown.lines, 0);
}

// A slot given back by a removed device is cleared when the next device takes it.
TEST(DevicePlacementTest, AReusedSlotStartsEmpty) {
  Page page;
  PlacementPlan first = page.Add("KORVID_QT4X0012");
  int slot = Find(first, Pool::Qt4PanelButtons)->slot;
  for (const auto& c : first.controls) page.pools.Release(c.pool, c.slot);
  PlacementPlan second = page.Add("KORVID_QT4X0013");
  EXPECT_EQ(Find(second, Pool::Qt4PanelButtons)->slot, slot);
  for (Pool pool : {Pool::Qt4IpEdits, Pool::Qt4ReceiverIpEdits, Pool::Qt4InMessageEdits1, Pool::Qt4DelayEdits4}) {
    const PlacedControl* c = Find(second, pool);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text, "");
  }
  EXPECT_EQ(Find(second, Pool::Qt4TransferBoxes)->itemIndex, 0);
}

TEST(DevicePoolsTest, PoolsHaveTheirSizesAndUniqueNames) {
  EXPECT_EQ(SpecOf(Pool::DeviceImages).size, 30);
  EXPECT_EQ(SpecOf(Pool::QmsMacEdits).size, 3);
  EXPECT_EQ(SpecOf(Pool::Q7yDeleteButtons).size, 3);
  EXPECT_EQ(SpecOf(Pool::QbxResetButtons).size, 5);
  EXPECT_EQ(SpecOf(Pool::Qt4OutMinusButtons4).size, 5);
  EXPECT_EQ(SpecOf(Pool::Qt4OutMinusButtons4).name, "Qt4OutMinusButtons4");
  EXPECT_EQ(static_cast<int>(PoolSpecs().size()), kPoolCount);
}

}  // namespace
}  // namespace vl::console
