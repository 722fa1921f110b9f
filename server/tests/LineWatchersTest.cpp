#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/ConsoleField.h"
#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"
#include "tests/support/TempDir.h"
#include "server/IpNumberTh.h"
#include "server/ServerForm.h"
#include "tests/support/PushConsole.h"
#include "server/LinePushes.h"
#include "server/ThreadScan.h"

namespace vl::server {
namespace {

const std::string kRecording = "315.03.2024 10 11 12 KORVID_QT101603 - 2.wav";

TEST(TempDataChanges, WhatEachChangeMeans) {
  struct Case {
    WatchAction action;
    std::string name;
    bool catchUp;
    TempDataEvent::Kind kind;
  } cases[] = {
      {WatchAction::Added, kRecording, false, TempDataEvent::CallBegin},
      {WatchAction::RenamedNewName, "0" + kRecording.substr(1), false, TempDataEvent::CallEnd},
      {WatchAction::RenamedOldName, kRecording, false, TempDataEvent::None},
      {WatchAction::Removed, kRecording, false, TempDataEvent::None},
      {WatchAction::Added, "1" + kRecording.substr(1), false, TempDataEvent::None},  // a cut piece
      {WatchAction::Modified, kRecording, true, TempDataEvent::CatchUp},
      {WatchAction::Modified, kRecording, false, TempDataEvent::None},
      {WatchAction::Modified, "play17", false, TempDataEvent::Notice},
      {WatchAction::Added, "play17", false, TempDataEvent::None},
      {WatchAction::Modified, std::string(260, '3'), false, TempDataEvent::None},  // no ANSI name that long
  };
  for (const Case& c : cases) {
    TempDataEvent e = ClassifyTempDataChange(c.action, c.name, c.catchUp);
    EXPECT_EQ(e.kind, c.kind) << c.name << " " << static_cast<int>(c.action);
    if (c.kind == TempDataEvent::CallBegin) {
      EXPECT_EQ(e.Serial, "KORVID_QT101603");
      EXPECT_EQ(e.Line, "2");
    }
  }
}

TEST(LinePushes, FieldsAtTheirPlaces) {
  EXPECT_EQ(CallBeginPush("KORVID_QT101603", "2").Bytes(),
            PackField("b", 2) + PackField("KORVID_QT101603", 30) + PackField("2", 2));
  EXPECT_EQ(CallEndPush(true, "S", "4").Bytes(), PackField("d", 2) + PackField("1", 2) + PackField("S", 30) + PackField("4", 2));

  std::string notice = std::string("KORVID_QT101603") + "01" + "Office 1        " + "15.03.2024 10 11 12" + "00 01 05" +
                       "INUM" + std::string(35, 'n') + '\0' + "CMT" + std::string(28, ' ') + "ICID" +
                       std::string(28, 'c') + "IEXT" + "101-103" + std::string(86, ' ');
  ASSERT_EQ(notice.size(), 260u);
  std::string expected = PackField("a", 2) + PackField("KORVID_QT101603", 30) + PackField("01", 2) +
                         PackField("Office 1        ", 30) + PackField("15.03.2024 10 11 12", 30) +
                         PackField("00 01 05", 10) + PackField(std::string(35, 'n'), 35) +
                         PackField("101-103" + std::string(86, ' '), 100) + PackField(std::string(28, 'c'), 30) +
                         PackField("0", 3);
  EXPECT_EQ(NewRecordPush(notice).Bytes(), expected);
  EXPECT_EQ(NoticeExtensions(notice), "101-103");
  // A short notice: the fields past its end are empty.
  EXPECT_EQ(NewRecordPush(notice.substr(0, 20)).Bytes().size(), expected.size());

  std::string ip = "15.03.2024 10 11 12" + std::string("KORVID_QMS00001") + "04" + std::string(30, 't') +
                   std::string(40, 'n') + "1";
  EXPECT_EQ(IpNumberPush(ip).Bytes(), PackField("k", 2) + PackField("KORVID_QMS00001", 30) + PackField("04", 2) +
                                          PackField(std::string(40, 'n'), 40) + PackField(std::string(30, 't'), 30) +
                                          PackField("1", 2));
}

}  // namespace
}  // namespace vl::server

namespace vl::server {
namespace {

using namespace std::chrono_literals;

// The watchers' handlers against a form of their own and a console on loopback.
class Watchers : public ::testing::Test {
 protected:
  Watchers() : console("127.0.0.1", 0), form(dir.Path().string(), dir.Path().string(), Options()) {
    form.OnlineConsoles.Register("127.0.0.1", "admin");
    form.Settings.Users.resize(1);
    form.Settings.Users[0].UserName = "admin";
  }
  ServerOptions Options() {
    ServerOptions o;
    o.pushPort = console.PushPort();
    return o;
  }
  void Touch(const std::string& name) { std::ofstream(dir / name) << '\0'; }
  std::vector<std::string> Letters() {
    std::vector<std::string> out;
    for (const auto& p : console.Pushes())
      out.push_back(std::string(1, p.letter) + UnpackField(p.bytes.substr(0, p.letter == 'd' ? 2 : 30)));
    return out;
  }
  bool WaitCount(std::size_t n) {
    return console.WaitFor([&](const auto& p) { return p.size() >= n; }, 5s);
  }

  vl::test::TempDir dir;
  vl::test::PushConsole console;
  ServerForm form;
  ManualClock clock;
  const std::string serial = "KORVID_QT101603";
};

TEST_F(Watchers, RingingLineBlinksUntilItIsFree) {
  IpNumberTh watcher(form, dir.Path().string(), &clock);
  Touch("iumberqt" + serial + "1" + "07");
  watcher.OnNumberFile("iumberqt" + serial + "1" + "07");
  EXPECT_FALSE(std::filesystem::exists(dir / ("iumberqt" + serial + "107")));
  ASSERT_TRUE(WaitCount(1));
  Touch("iumberqt" + serial + "1" + "08");
  watcher.OnNumberFile("iumberqt" + serial + "1" + "08");  // still ringing: no second blinker
  clock.WaitForSleepers(1);
  clock.Advance(1000ms);
  ASSERT_TRUE(WaitCount(2));
  clock.WaitForSleepers(1);
  Touch("mumberqt" + serial + "1" + "09");
  watcher.OnNumberFile("mumberqt" + serial + "1" + "09");
  ASSERT_TRUE(WaitCount(3));
  clock.Advance(1000ms);  // the blinker finds its line gone and ends
  std::this_thread::sleep_for(100ms);
  // Call begin and end of line 2 (index 1), then the line-free end that clears the number.
  std::vector<std::string> letters = Letters();
  ASSERT_EQ(letters.size(), 3u);
  EXPECT_EQ(letters[0], "b" + serial);
  EXPECT_EQ(console.Pushes()[0].bytes, PackField(serial, 30) + PackField("2", 2));
  EXPECT_EQ(letters[1], "d0");
  EXPECT_EQ(letters[2], "d1");
  MutexLock lock(form.RingingLock);
  EXPECT_TRUE(form.RingingLines.empty());
}

TEST_F(Watchers, OtherSyncModesOnlyConsumeLineFiles) {
  {
    MutexLock lock(form.SettingsLock);
    form.Settings.SyncMode = 1;
  }
  IpNumberTh watcher(form, dir.Path().string(), &clock);
  for (const std::string& name : {"iumberqt" + serial + "1" + "01", "mumberqt" + serial + "1" + "02"}) {
    Touch(name);
    watcher.OnNumberFile(name);
    EXPECT_FALSE(std::filesystem::exists(dir / name));
  }
  std::string ip = "15.03.2024 10 11 12" + std::string("KORVID_QMS00001") + "04" + std::string(30, 't') +
                   std::string(40, 'n') + "1";
  std::ofstream(dir / "ipcalldatas3") << ip;
  watcher.OnNumberFile("ipcalldatas3");
  ASSERT_TRUE(WaitCount(1));
  EXPECT_EQ(Letters(), std::vector<std::string>{"kKORVID_QMS00001"});
  MutexLock lock(form.RingingLock);
  EXPECT_TRUE(form.RingingLines.empty());
}

// Changes the watch lost are found in the folder: each number file still there is pushed,
// oldest first, and consumed.
TEST_F(Watchers, ARescanPushesTheNumberFilesLeftBehind) {
  IpNumberTh watcher(form, dir.Path().string(), &clock);
  const std::string dialled = "5551234";
  auto base = std::filesystem::file_time_type::clock::now() - 1h;
  // Written in dialling order; names sort otherwise (counter 10 before 9).
  for (int n = 1; n <= 3; ++n) {
    std::string name = "numberqt" + serial + "2" + std::to_string(11 - n);
    std::string number = "i" + dialled.substr(0, static_cast<std::size_t>(n) + 4);
    std::ofstream(dir / name, std::ios::binary) << static_cast<char>(number.size()) << number;
    std::filesystem::last_write_time(dir / name, base + std::chrono::seconds(n));
  }
  std::ofstream(dir / "VLHttp.exe") << "program";
  watcher.Rescan();
  ASSERT_TRUE(WaitCount(3));
  auto pushes = console.Pushes();
  std::sort(pushes.begin(), pushes.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
  std::vector<std::string> numbers;
  for (const auto& p : pushes) numbers.push_back(UnpackField(p.bytes.substr(32, 40)));
  EXPECT_EQ(numbers, (std::vector<std::string>{"55512", "555123", "5551234"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "VLHttp.exe"));
  EXPECT_FALSE(std::filesystem::exists(dir / ("numberqt" + serial + "210")));
}

TEST_F(Watchers, RecordingThatBeginsEndsTheRingingAndIsListedOnce) {
  {
    MutexLock lock(form.RingingLock);
    form.RingingLines.push_back(incqt{serial, 1, true});
    form.RingingLines.push_back(incqt{serial, 2, false});
  }
  ThreadScan scan(form);
  const std::string name = "315.03.2024 10 11 12 " + serial + " - 2.wav";
  scan.OnTempDataChanged(WatchRecord{WatchAction::Added, name});
  scan.OnTempDataChanged(WatchRecord{WatchAction::Added, name});
  ASSERT_TRUE(WaitCount(2));
  {
    MutexLock lock(form.RingingLock);
    ASSERT_EQ(form.RingingLines.size(), 1u);
    EXPECT_EQ(form.RingingLines[0].LineIndex, 2);
  }
  {
    MutexLock lock(form.SettingsLock);
    EXPECT_EQ(form.RecordingLines, (std::vector<RecordingLine>{{serial, 2}}));
  }
  scan.OnTempDataChanged(WatchRecord{WatchAction::RenamedNewName, "0" + name.substr(1)});
  ASSERT_TRUE(WaitCount(3));
  // Once a call began or ended, writes to recordings no longer add lines.
  scan.OnTempDataChanged(WatchRecord{WatchAction::Modified, "315.03.2024 10 11 12 " + serial + " - 3.wav"});
  MutexLock lock(form.SettingsLock);
  EXPECT_TRUE(form.RecordingLines.empty());
  EXPECT_EQ(Letters(), (std::vector<std::string>{"bKORVID_QT101603", "bKORVID_QT101603", "d1"}));
}

}  // namespace
}  // namespace vl::server
