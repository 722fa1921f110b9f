#include "server/RequestDispatch.h"

#include <gtest/gtest.h>

#include "common/ConsoleField.h"
#include "common/platform/Mutex.h"
#include "server/CommandServer.h"
#include "server/Guarded.h"
#include "server/RequestHandlers.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"
#include "server/ServerProgram.h"
#include "server/tests/ServerFixture.h"

namespace vl::server {
namespace {

using std::chrono::milliseconds;

ServerOptions LocalOptions() {
  ServerOptions o;
  o.requestPort = 0;
  o.bindAddress = "127.0.0.1";
  o.firstFieldTimeout = milliseconds(2000);
  o.readTimeout = milliseconds(2000);
  return o;
}

UserData User(std::string name, bool listen, bool change, bool del) {
  UserData u;
  u.UserName = std::move(name);
  u.Active = true;
  u.OnlineListening = listen;
  u.ChangeSettings = change;
  u.DeleteRecords = del;
  return u;
}

TEST(RequestDispatch, AccessLevelsFollowTheRecordedUser) {
  test::InstallRoot root;
  ServerForm form(root.ManagerDir().string(), root.ServerDir().string(), LocalOptions());
  {
    MutexLock lock(form.SettingsLock);
    form.Settings.Users = {User("admin", false, false, false), User("set", false, true, false),
                           User("listen", true, false, false), User("del", false, false, true)};
  }
  form.OnlineConsoles.Register("10.0.0.1", "admin");
  form.OnlineConsoles.Register("10.0.0.2", "set");
  form.OnlineConsoles.Register("10.0.0.3", "listen");
  form.OnlineConsoles.Register("10.0.0.4", "del");
  form.OnlineConsoles.Register("10.0.0.5", "gone");  // no longer among the users

  using L = AccessLevel;
  const L levels[] = {L::AnyPeer, L::LoggedIn, L::Administrator, L::ChangeSettings, L::OnlineListening,
                      L::DeleteRecords};
  struct Row {
    const char* address;
    bool expected[6];
  } rows[] = {
      {"10.0.0.1", {true, true, true, true, true, true}},
      {"10.0.0.2", {true, true, false, true, false, false}},
      {"10.0.0.3", {true, true, false, false, true, false}},
      {"10.0.0.4", {true, true, false, false, false, true}},
      {"10.0.0.5", {true, true, false, false, false, false}},
      {"10.0.0.9", {true, false, false, false, false, false}},
  };
  for (const auto& row : rows) {
    for (int i = 0; i < 6; ++i) {
      std::string name;
      EXPECT_EQ(CheckAccess(form, levels[i], row.address, name), row.expected[i]) << row.address << " " << i;
    }
  }
  // Rights are read anew for every request.
  {
    MutexLock lock(form.SettingsLock);
    form.Settings.Users[1].ChangeSettings = false;
  }
  std::string name;
  EXPECT_FALSE(CheckAccess(form, L::ChangeSettings, "10.0.0.2", name));
  EXPECT_EQ(name, "set");
}

TEST(RequestDispatch, FailingHandlersEndOnlyTheirConnection) {
  test::InstallRoot root;
  SetLogFile((root.ManagerDir() / "VLHttp.log").string());
  ServerForm form(root.ManagerDir().string(), root.ServerDir().string(), LocalOptions());
  RequestTable table = BuildRequestTable();
  table.Register('x', AccessLevel::AnyPeer, [](Request&) { throw std::runtime_error("broken handler"); });
  table.Register('y', AccessLevel::AnyPeer, [](Request&) { throw 42; });
  table.Register('z', AccessLevel::AnyPeer, [](Request& r) { WriteField(r.connection, r.peerAddress, 20); });
  CommandServer server(form, table);
  ASSERT_FALSE(server.Start());
  test::TestConsole console("127.0.0.2", server.Port(), 1);
  for (char letter : {'x', 'y', 'x'}) EXPECT_TRUE(console.Request(letter).ClosedWithoutData()) << letter;
  auto peer = console.Request('z').ReadField(20);
  EXPECT_EQ(peer, "127.0.0.2");
  EXPECT_TRUE(console.Probe());
  EXPECT_NE(test::ReadAll(root.ManagerDir() / "VLHttp.log").find("broken handler"), std::string::npos);
  // Only the first character of the command field counts; letters are case-sensitive.
  EXPECT_TRUE(console.RequestRaw("zq").ReadField(20));
  EXPECT_TRUE(console.RequestRaw(std::string("Z\0", 2)).ClosedWithoutData());
  server.Stop();
  SetLogFile("");
}

TEST(RunGuarded, WatcherEntryThatThrowsIsLoggedAndContained) {
  test::InstallRoot root;
  SetLogFile((root.ManagerDir() / "VLHttp.log").string());
  int handled = 0;
  for (int entry = 0; entry < 3; ++entry) {
    bool ok = RunGuarded("watcher", [&] {
      if (entry == 1) throw std::runtime_error("bad notice file");
      if (entry == 2) throw 7;
      ++handled;
    });
    EXPECT_EQ(ok, entry == 0);
  }
  EXPECT_EQ(handled, 1);
  std::string log = test::ReadAll(root.ManagerDir() / "VLHttp.log");
  EXPECT_NE(log.find("watcher - bad notice file"), std::string::npos);
  EXPECT_NE(log.find("watcher - unknown failure"), std::string::npos);
  SetLogFile("");
}

TEST(RequestDispatch, StopEndsConnectionsInProgress) {
  test::InstallRoot root;
  ServerOptions options = LocalOptions();
  options.firstFieldTimeout = options.readTimeout = milliseconds(60000);
  ServerForm form(root.ManagerDir().string(), root.ServerDir().string(), options);
  RequestTable table = BuildRequestTable();
  CommandServer server(form, table);
  ASSERT_FALSE(server.Start());
  test::ConsoleConnection idle;
  ASSERT_TRUE(idle.Open("127.0.0.2", "127.0.0.1", server.Port()));
  for (int i = 0; i < 200 && server.Active() == 0; ++i) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(server.Active(), 1u);
  server.Stop();
  EXPECT_TRUE(idle.ClosedWithoutData(milliseconds(2000)));
}

TEST(LoginReplyState, BusyLinesAndCallInformationFromTheForm) {
  test::FixtureRoot fixture;
  setenv("VOCALON_SERVICE_BACKEND", "supervisor", 1);
  setenv("VOCALON_SERVICE_DIR", (fixture.root / "run").c_str(), 1);
  ServerProgram program(fixture.root.Path().string(), LocalOptions());
  ASSERT_FALSE(program.Start());
  ServerForm& form = program.Form();
  {
    MutexLock lock(form.SettingsLock);
    form.RecordingLines.push_back({"KORVID_QC000002", 21});  // QC pair 2, half 1: third line
    form.RecordingLines.push_back({"KORVID_QT401603", 4});
  }
  {
    MutexLock lock(form.CtiLock);
    form.CtiLineCalls.push_back({"COQC 2", "111", "shown 111", 1});
    form.CtiLineCalls.push_back({"COQC 2", "222", "shown 222", 2});  // newer: wins
    form.CtiLineCalls.push_back({"QC", "333", "", 1});                // short ids compare whole
  }
  test::TestConsole console("127.0.0.2", program.Port(), 1);
  auto r = console.Login("Administrator", fixture.adminPassword);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->result, "1");
  const auto& qcLines = std::vector<test::LoginLine>(r->lines.begin() + 30, r->lines.begin() + 38);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(qcLines[k].busy, k == 2 ? "1" : "0") << k;
  EXPECT_EQ(r->lines[41].busy, "1");  // QT4 line 4
  EXPECT_EQ(qcLines[2].lineName, "QC 2");
  EXPECT_EQ(qcLines[2].hasCall, "1");
  EXPECT_EQ(qcLines[2].number, "222");
  EXPECT_EQ(qcLines[2].shownNumber, "shown 222");
  EXPECT_EQ(qcLines[2].direction, "2");
  EXPECT_EQ(qcLines[3].hasCall, "0");
  EXPECT_EQ(program.Form().OnlineConsoles.Lookup("127.0.0.2"), "Administrator");
  program.Stop();
}

}  // namespace
}  // namespace vl::server
