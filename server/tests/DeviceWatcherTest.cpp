#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/ConsoleField.h"
#include "server/DataThread.h"
#include "server/DevicePushes.h"
#include "server/ServerForm.h"
#include "server/tests/ServerFixture.h"
#include "tests/support/PushConsole.h"
#include "tests/support/TempDir.h"

namespace vl::server {
namespace {

using namespace std::chrono_literals;
using test::BlankDeviceFile;
using test::Put;
using Entries = std::vector<std::vector<std::string>>;

TEST(ManagerChanges, WhichNamesSendWhat) {
  struct Case {
    const char* name;
    ManagerChange change;
  } cases[] = {
      {"QT", ManagerChange::DeviceList},
      {"QB", ManagerChange::DeviceList},
      {"QC", ManagerChange::DeviceList},
      {"QMS", ManagerChange::DeviceList},
      {"QMS.bak", ManagerChange::None},  // a copy of a device file
      {"qt", ManagerChange::None},
      {"TempData/QT", ManagerChange::None},
      {"KORVID_QM000001", ManagerChange::QmsDetails},
      {"KORVID_Q7YK0001", ManagerChange::QmsDetails},
      {"KORVID_QT401603", ManagerChange::Qt4Details},
      {"KORVID_QB1X0001", ManagerChange::ConfigDetails},
      {"KORVID_QC000002", ManagerChange::ConfigDetails},
      {"KORVID_QX000001", ManagerChange::None},  // no such family
      {"TempData/play12", ManagerChange::None},  // 15 characters, '/' the 9th
      {"res/abcdTxyzabc", ManagerChange::None},  // would name a file of a subfolder
      {"KORVID_QT10160", ManagerChange::None},
      {"1KORVID_QB1X0001", ManagerChange::None},  // the MSK file
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyManagerChange(c.name), c.change) << c.name;
}

// The watcher on a manager folder of its own, with a console on loopback.
class DeviceWatcher : public ::testing::Test {
 protected:
  DeviceWatcher() : console("127.0.0.1", 0), form(dir.Path().string(), dir.Path().string(), Options()) {
    form.OnlineConsoles.Register("127.0.0.1", "admin");
  }
  ServerOptions Options() {
    ServerOptions o;
    o.pushPort = console.PushPort();
    o.pushConnectTimeout = 1000ms;
    return o;
  }

  // Whole, as the programs' exchange files arrive: written aside and renamed into place.
  void Write(const std::string& name, const std::string& bytes) {
    const auto aside = dir / ("." + name);
    std::ofstream(aside, std::ios::binary) << bytes;
    std::filesystem::rename(aside, dir / name);
  }

  void Start() {
    watcher = std::make_unique<DataThread>(form);
    watcher->Resume();
  }

  bool WaitCount(std::size_t n) {
    return console.WaitFor([&](const auto& p) { return p.size() >= n; }, 10s);
  }
  test::ConsolePush Push(std::size_t i) { return console.Pushes().at(i); }
  std::optional<test::DeviceListGroups> List(std::size_t i) {
    auto p = Push(i);
    EXPECT_EQ(p.letter, 'h');
    return test::ParseDeviceList(p.bytes);
  }

  test::TempDir dir;
  test::PushConsole console;
  ServerForm form;
  std::unique_ptr<DataThread> watcher;
};

// One device of every family, in records other than the first where it matters.
std::string QbFile() {
  std::string qb = BlankDeviceFile(2001, 5);
  const std::size_t r = 2001;
  Put(qb, r + 3, "+");
  Put(qb, r + 5, "KORVID_QB1X0001");
  Put(qb, r + 25, "+");
  Put(qb, r + 44, "\x64");  // 100
  return qb;
}
std::string QcFile() {
  std::string qc = BlankDeviceFile(501, 25);
  Put(qc, 3, "-");
  Put(qc, 5, "KORVID_QC000002");
  Put(qc, 97, "\x37");  // 55
  return qc;
}
std::string QtFile() {
  std::string qt = BlankDeviceFile(501, 25);
  Put(qt, 2 * 501 + 3, "+");
  Put(qt, 2 * 501 + 5, "KORVID_QT401603");
  Put(qt, 2 * 501 + 97, std::string(1, '\xFF'));
  Put(qt, 4 * 501 + 3, "-");
  Put(qt, 4 * 501 + 5, "KORVID_QT101604");
  Put(qt, 4 * 501 + 97, std::string(1, '\0'));
  return qt;
}
std::string QmsFile() {
  std::string qms = BlankDeviceFile(1026, 5);
  Put(qms, 3, "+");
  Put(qms, 5, "KORVID_QM000001");
  Put(qms, 3 * 1026 + 3, "-");
  Put(qms, 3 * 1026 + 5, "KORVID_Q7YK0001");
  return qms;
}

TEST_F(DeviceWatcher, DeviceFileChangeSendsTheListOfAllFourFamilies) {
  Write("QB", QbFile());
  Write("QC", QcFile());
  Write("QT", QtFile());
  Write("QMS", QmsFile());
  Start();
  Write("QT", QtFile());
  ASSERT_TRUE(WaitCount(1));
  auto list = List(0);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->qc, (Entries{{"KORVID_QC000002", "0", "55"}}));
  EXPECT_EQ(list->qt, (Entries{{"KORVID_QT401603", "1", "255"}, {"KORVID_QT101604", "0", "0"}}));
  EXPECT_EQ(list->qb, (Entries{{"KORVID_QB1X0001", "1", "100", "+"}}));
  EXPECT_EQ(list->qms, (Entries{{"KORVID_QM000001", "1"}, {"KORVID_Q7YK0001", "0"}}));
  // The bytes as the console reads them: the serial in 16, the state in 1, the quality in 3.
  EXPECT_EQ(Push(0).bytes.substr(0, 30), PackField("1", 10) + PackField("KORVID_QC000002", 16) +
                                             PackField("0", 1) + PackField("55", 3));
}

TEST_F(DeviceWatcher, ListEdgeCases) {
  Write("QMS", QmsFile());
  Start();
  // Only QMS holds devices; QT, QB and QC are missing, empty or short.
  Write("QT", "");
  ASSERT_TRUE(WaitCount(1));
  auto list = List(0);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->qc.empty() && list->qt.empty() && list->qb.empty());
  EXPECT_EQ(list->qms.size(), 2u);

  // A QT file that ends inside its second record holds a whole first one; it is refused
  // all the same, as a file caught while rewritten.
  std::string shortQt = QtFile().substr(0, 501 * 3 + 100);
  Write("QT", shortQt);
  ASSERT_TRUE(WaitCount(2));
  list = List(1);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->qt.empty());

  // Names that only look like device files send nothing; the last device gone sends
  // nothing either (the consoles keep their list). A configuration change after them
  // shows that they were handled.
  Write("QMS.bak", QmsFile());
  Write("qt", QtFile());
  std::filesystem::create_directory(dir / "TempData");
  std::ofstream(dir / "TempData" / "QT") << "x";
  Write("QMS", BlankDeviceFile(1026, 5));
  Write("KORVID_QM000001", std::string(46, '\0'));
  ASSERT_TRUE(WaitCount(3));
  EXPECT_EQ(Push(2).letter, 'z');
  EXPECT_EQ(console.Pushes().size(), 3u);
}

TEST_F(DeviceWatcher, ConfigurationChangeSendsTheDetailsOfItsFamily) {
  Start();
  // QMS: a zero address, a port whose two bytes are 255, protocol TCP.
  std::string block(246, '\0');
  block[0] = '\x02';
  block[5] = '\x5E';
  block[20] = 2;
  block[23] = '\xFF';
  block[24] = '\xFF';
  block[29] = 0x13;
  block[30] = '\x88';
  block[31] = '\xFF';
  block[32] = '\xFF';
  block[45] = 6;
  Write("KORVID_QM000001", block);
  ASSERT_TRUE(WaitCount(1));
  // The same block under a Q7Y serial keeps 65535.
  Write("KORVID_Q7YK0001", block);
  ASSERT_TRUE(WaitCount(2));
  // QBX: its marker last; QT4: no marker, no line messages; both with TransferMode first.
  std::string config("\x02\x1A\x2B\x3C\x4D\x5E\xC0\xA8\x01\x0A\x00\x11\x22\x33\x44\x55\x0A\x00\x00\x01"
                     "\x00\x00\x13\x88\xFF\xFF\x02\x07\x00\x00\x00\x00", 32);
  Write("KORVID_QB1X0001", config);
  ASSERT_TRUE(WaitCount(3));
  Write("KORVID_QT401603Line6", std::string("\x09\x00\x00\x00hello.wav\x1E", 14));
  Write("KORVID_QT401603", config);
  ASSERT_TRUE(WaitCount(4));

  const std::vector<std::size_t> qmsWidths = {30, 30, 30, 30, 30, 2, 2, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
  const std::vector<std::string> qms = {"KORVID_QM000001", "02.00.00.00.00.5E", "0.0.0.0", "00.00.00.00.00.00",
                                        "0.0.0.0", "2", "6", "", "0", "0", "5000", "", "0", "0", "0", "0", "0", "0"};
  auto pushes = console.Pushes();
  ASSERT_EQ(pushes.size(), 4u);
  for (const auto& p : pushes) EXPECT_EQ(p.letter, 'z');
  EXPECT_EQ(pushes[0].bytes.size(), 16 * 30 + 4u);
  EXPECT_EQ(test::SplitFields(pushes[0].bytes, qmsWidths), qms);
  auto q7y = test::SplitFields(pushes[1].bytes, qmsWidths);
  ASSERT_EQ(q7y.size(), qms.size());
  EXPECT_EQ(q7y[0], "KORVID_Q7YK0001");
  EXPECT_EQ(q7y[7], "65535");
  EXPECT_EQ(q7y[11], "65535");

  const std::vector<std::size_t> qbxWidths = {30, 30, 30, 30, 30, 2, 30, 30, 2};
  EXPECT_EQ(pushes[2].bytes.size(), 7 * 30 + 4u);
  EXPECT_EQ(test::SplitFields(pushes[2].bytes, qbxWidths),
            (std::vector<std::string>{"KORVID_QB1X0001", "02.1A.2B.3C.4D.5E", "192.168.1.10", "00.11.22.33.44.55",
                                      "10.0.0.1", "2", "5000", "", "7"}));
  EXPECT_EQ(pushes[3].bytes.size(), 7 * 30 + 2u);
  EXPECT_EQ(test::SplitFields(pushes[3].bytes, qbxWidths),
            (std::vector<std::string>{"KORVID_QT401603", "02.1A.2B.3C.4D.5E", "192.168.1.10", "00.11.22.33.44.55",
                                      "10.0.0.1", "2", "5000", ""}));
}

TEST_F(DeviceWatcher, ConfigurationEdgeCases) {
  Start();
  // Shorter than its DeviceConfig: no push made of zeros; the change after it shows that it
  // was handled. A zero DeviceConfig reads as zero addresses and ports.
  Write("KORVID_QC000002", std::string(20, '\x01'));
  Write("KORVID_QB1X0001", std::string(32, '\0'));
  ASSERT_TRUE(WaitCount(1));
  const std::vector<std::size_t> widths = {30, 30, 30, 30, 30, 2, 30, 30, 2};
  EXPECT_EQ(test::SplitFields(Push(0).bytes, widths),
            (std::vector<std::string>{"KORVID_QB1X0001", "00.00.00.00.00.00", "0.0.0.0", "00.00.00.00.00.00",
                                      "0.0.0.0", "0", "0", "0", "0"}));
  // No file: the values of a missing file.
  watcher->OnDeviceFilesChanged("KORVID_QC000003");
  ASSERT_TRUE(WaitCount(2));
  EXPECT_EQ(test::SplitFields(Push(1).bytes, widths),
            (std::vector<std::string>{"KORVID_QC000003", "", "", "", "", "1", "", "", "0"}));

  // A 15-character name of no known family reads nothing and sends nothing.
  Write("KORVID_QX000001", std::string(32, '\x01'));
  Write("KORVID_QC000002", std::string(32, '\0'));
  ASSERT_TRUE(WaitCount(3));
  EXPECT_EQ(test::SplitFields(Push(2).bytes, {30}), std::vector<std::string>{"KORVID_QC000002"});
  EXPECT_EQ(console.Pushes().size(), 3u);
}

TEST_F(DeviceWatcher, UnreachableConsoleIsSkippedAndTheNextServed) {
  // Listed first, at an address where nothing listens on the push port.
  form.OnlineConsoles.Unregister("127.0.0.1");
  form.OnlineConsoles.Register("127.0.0.3", "gone");
  form.OnlineConsoles.Register("127.0.0.1", "admin");
  Write("QMS", QmsFile());
  Start();
  Write("QMS", QmsFile());
  ASSERT_TRUE(WaitCount(1));
  EXPECT_TRUE(List(0));
  Write("KORVID_QM000001", std::string(46, '\0'));
  ASSERT_TRUE(WaitCount(2));
  EXPECT_EQ(Push(1).letter, 'z');
  // Both pushes leave the silent console listed.
  EXPECT_TRUE(form.OnlineConsoles.Lookup("127.0.0.3"));
}

}  // namespace
}  // namespace vl::server
