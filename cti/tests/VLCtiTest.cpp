// The real VLCti in a temporary install root, its provider and script taken from the registry
// file: the call-event files it leaves in both folders, byte for byte, and its log.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

#include "common/Names.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/RoadTools.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A record as the readers expect it: four fields of 50 bytes, blank-padded.
std::string Record(std::string a, std::string b, std::string c, std::string d) {
  std::string out;
  for (std::string* f : {&a, &b, &c, &d}) {
    f->resize(50, ' ');
    out += *f;
  }
  return out;
}

// Names of the files in a folder, temporary ones included.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

bool IsEventFile(const std::string& name) {
  for (std::string_view kind : {"calldata", "statedata", "deletedata", "changedata", "changeoutdata", "changeindata"})
    if (name.starts_with(kind)) return true;
  return false;
}

class VLCti : public ::testing::Test {
 protected:
  void TearDown() override {
    if (cti.Valid()) cti.Terminate(5s);
  }

  void Start(const std::string& script) {
    root.WriteFile("telephony.txt", script);
    Registry registry(root.RegistryFile());
    ASSERT_FALSE(registry.SetString(names::kCtiRegistryKey, names::kCtiProviderValue, "replay"));
    ASSERT_FALSE(registry.SetString(names::kCtiRegistryKey, names::kCtiScriptValue, (root / "telephony.txt").string()));
    StartProgram();
  }
  void StartProgram() {
    cti = SpawnProcess(root.InstallProgram("VLCti", "VLHttpServer"));
    ASSERT_TRUE(cti.Valid());
  }

  // Waits for the file in both folders; false when it does not come.
  bool WaitForFile(const std::string& name) {
    return WaitUntil([&] { return fs::exists(root.ServerDir() / name) && fs::exists(root.ServiceDir() / name); }, 60s);
  }

  // The event files of a folder with their bytes.
  std::map<std::string, std::string> Events(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : Names(folder))
      if (IsEventFile(name) || name.starts_with(".")) files[name] = ReadAll(folder / name);
    return files;
  }

  std::string MonitorLog() { return ReadAll(root.ManagerDir() / std::string(names::kCtiMonitorLog)); }
  // The log's messages, without their date and time.
  std::vector<std::string> LogMessages() {
    std::vector<std::string> messages;
    std::string log = MonitorLog();
    for (std::size_t at = 0; at < log.size();) {
      std::size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      if (end - at > 20) messages.push_back(log.substr(at + 20, end - at - 20));
      at = end + 1;
    }
    return messages;
  }

  InstallRoot root;
  ProcessHandle cti;
};

TEST_F(VLCti, ReportsCallsStatesAndInformationChangesAsGoldenFilesInBothFolders) {
  root.WriteFile("VLManager/regline.txt", "old");
  Start(R"(# lines: a trunk, an extension, two that cannot be used, one without a name
line name="CO 05"
line name="EXT201"
line caps=fail
line name="Busy" open=fail
line
# calls already on the lines
call line=0 handle=1 id=0x1a caller=5551234 callername=Smith called=201 state=connected
call line=4 handle=2 info=none
# events play once their line is listed: this first one waits for the last line
state handle=2 state=offering
# an outgoing call from 201
new line=1 handle=3 id=0x2b caller=201 called=5550000
state handle=3 state=dialtone
state handle=3 state=dialing
state handle=3 state=ringback
state handle=3 state=connected
state handle=3 state=onhold
info handle=3 id=0x2c
info handle=3 called=5559999
# a withheld caller whose number comes later
new line=0 handle=5 id=0x30 callerflags=0x1 called=201
info handle=5 caller=777
# a call that is first seen in a state
new line=1 handle=6 id=0x40 caller=300 called=201 notice=none
state handle=6 state=connected
new line=1 handle=6 id=0x40 caller=300 called=201
# ends
state handle=1 state=idle
state handle=1 state=connected
info handle=1 caller=999
state handle=3 state=idle
state handle=5 state=idle
state handle=6 state=idle
state handle=2 state=idle
)");
  ASSERT_TRUE(WaitForFile("deletedata4")) << MonitorLog();

  const std::map<std::string, std::string> expected = {
      {"calldata0", Record("CO 05", "0x1a", "5551234 Smith", "201 ")},
      {"calldata1", Record("Line unnamed", "0", "", "")},
      {"calldata2", Record("EXT201", "0x2b", "201 ", "5550000 ")},
      {"statedata0", Record("EXT201", "dial", "201 ", "5550000 ")},
      {"statedata1", Record("EXT201", "ringback", "201 ", "5550000 ")},
      {"statedata2", Record("EXT201", "connected", "201 ", "5550000 ")},
      {"changedata0", Record("EXT201", "0x2b", "0x2c", "5550000 ")},
      {"changeoutdata0", Record("EXT201", "5550000", "5559999", "201 ")},
      {"calldata3", Record("CO 05", "0x30", "BLOCKED (PRIVATE)", "201 ")},
      {"changeindata0", Record("CO 05", "BLOCKED (PRIVATE)", "777", "201 ")},
      {"calldata4", Record("EXT201", "0x40", "300 ", "201 ")},
      {"statedata3", Record("EXT201", "connected", "300 ", "201 ")},
      {"deletedata0", Record("CO 05", "0x1a", "5551234 Smith", "201 ")},
      {"deletedata1", Record("EXT201", "0x2c", "201 ", "5559999")},
      {"deletedata2", Record("CO 05", "0x30", "777", "201 ")},
      {"deletedata3", Record("EXT201", "0x40", "300 ", "201 ")},
      {"deletedata4", Record("Line unnamed", "0", "", "")},
  };
  EXPECT_EQ(Events(root.ServerDir()), expected);
  EXPECT_EQ(Events(root.ServiceDir()), expected);

  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Линия: CO 05", "Линия: EXT201", "Линия: Line unnamed"}));
  EXPECT_FALSE(fs::exists(root.ManagerDir() / "regline.txt"));
  EXPECT_FALSE(fs::exists(root.ManagerDir() / std::string(names::kCtiLog)));
  EXPECT_TRUE(cti.Running());
}

TEST_F(VLCti, CountersRunFromZeroThroughNinetyNineAndOnFromOne) {
  std::string script = "line name=\"CO 01\"\n";
  for (int call = 1; call <= 101; ++call)
    script += "new line=0 handle=" + std::to_string(call) + " id=" + std::to_string(call) + "\n";
  Start(script);
  ASSERT_TRUE(WaitUntil([&] { return ReadAll(root.ServiceDir() / "calldata1") == Record("CO 01", "0x65", "", "") &&
                                     ReadAll(root.ServerDir() / "calldata1") == Record("CO 01", "0x65", "", ""); },
                        60s))
      << MonitorLog();
  std::map<std::string, std::string> expected;
  char id[16];
  for (int call = 1; call <= 100; ++call) {
    std::snprintf(id, sizeof id, "0x%x", call == 2 ? 101 : call);
    expected["calldata" + std::to_string(call - 1)] = Record("CO 01", id, "", "");
  }
  EXPECT_EQ(Events(root.ServerDir()), expected);
  EXPECT_EQ(Events(root.ServiceDir()), expected);
}

TEST_F(VLCti, CallsAtStartAndEventsTogetherGiveEachFileOnce) {
  // Line 0's events play while the start thread announces the 50 calls of line 1.
  std::string script = "line name=\"CO 01\"\nline name=\"CO 02\"\n";
  for (int call = 0; call < 50; ++call)
    script += "call line=1 handle=" + std::to_string(1000 + call) + " id=" + std::to_string(1000 + call) + "\n";
  for (int call = 0; call < 40; ++call) {
    script += "new line=0 handle=" + std::to_string(call + 1) + " id=" + std::to_string(call + 1) + "\n";
    script += "state handle=" + std::to_string(call + 1) + " state=idle\n";
  }
  for (int call = 0; call < 10; ++call) script += "state handle=" + std::to_string(1000 + call) + " state=idle\n";
  script += "new line=1 handle=9999 id=0xffff\n";
  Start(script);
  ASSERT_TRUE(WaitForFile("calldata90")) << MonitorLog();

  for (const fs::path& folder : {root.ServerDir(), root.ServiceDir()}) {
    SCOPED_TRACE(folder);
    const std::map<std::string, std::string> files = Events(folder);
    std::multiset<std::string> called, deleted;
    for (const auto& [name, bytes] : files) {
      ASSERT_EQ(bytes.size(), 200u) << name;
      const std::string field = bytes.substr(0, 100);
      if (name.starts_with("calldata")) called.insert(field);
      else if (name.starts_with("deletedata")) deleted.insert(field);
      else ADD_FAILURE() << name;
    }
    std::multiset<std::string> expectCalled, expectDeleted;
    char id[16];
    for (int call = 1; call <= 40; ++call) {
      std::snprintf(id, sizeof id, "0x%x", call);
      expectCalled.insert(Record("CO 01", id, "", "").substr(0, 100));
      expectDeleted.insert(Record("CO 01", id, "", "").substr(0, 100));
    }
    for (int call = 1000; call < 1050; ++call) {
      std::snprintf(id, sizeof id, "0x%x", call);
      expectCalled.insert(Record("CO 02", id, "", "").substr(0, 100));
      if (call < 1010) expectDeleted.insert(Record("CO 02", id, "", "").substr(0, 100));
    }
    expectCalled.insert(Record("CO 02", "0xffff", "", "").substr(0, 100));
    EXPECT_EQ(called, expectCalled);
    EXPECT_EQ(deleted, expectDeleted);
    EXPECT_EQ(files.size(), 91u + 50u);
  }
}

TEST_F(VLCti, ALineThatClosesOrAReinitialisationEndsItsCalls) {
  Start(R"(line name="CO 01"
line name="CO 02"
call line=0 handle=1 id=0x1 caller=100
new line=0 handle=2 id=0x2 caller=200
new line=1 handle=3 id=0x3 caller=300
close line=0
new line=0 handle=4 id=0x4
reinit
state handle=3 state=idle
)");
  ASSERT_TRUE(WaitForFile("deletedata3")) << MonitorLog();
  const std::map<std::string, std::string> expected = {
      {"calldata0", Record("CO 01", "0x1", "100 ", "")},
      {"calldata1", Record("CO 01", "0x2", "200 ", "")},
      {"calldata2", Record("CO 02", "0x3", "300 ", "")},
      {"deletedata0", Record("CO 01", "0x1", "100 ", "")},
      {"deletedata1", Record("CO 01", "0x2", "200 ", "")},
      // The reinitialisation ends the call of line 2, which is found again on it afterwards.
      {"deletedata2", Record("CO 02", "0x3", "300 ", "")},
      {"calldata3", Record("CO 02", "0x3", "300 ", "")},
      {"deletedata3", Record("CO 02", "0x3", "300 ", "")},
  };
  EXPECT_EQ(Events(root.ServerDir()), expected);
  EXPECT_EQ(Events(root.ServiceDir()), expected);
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"Линия: CO 01", "Линия: CO 02", "Линия: CO 01", "Линия: CO 02"}));
}

TEST_F(VLCti, WithoutTheServiceFolderNoCopyAppears) {
  fs::remove_all(root.ServiceDir());
  Start(R"(line name="CO 01"
call line=0 handle=1 id=0x1 caller=100
close line=0
)");
  ASSERT_TRUE(WaitUntil([&] { return MonitorLog().find("deletedata of line CO 01 lost") != std::string::npos; }, 60s))
      << MonitorLog();
  EXPECT_TRUE(Events(root.ServerDir()).empty());
  EXPECT_FALSE(fs::exists(root.ServiceDir()));
  EXPECT_NE(MonitorLog().find("calldata of line CO 01 lost"), std::string::npos);
  EXPECT_TRUE(cti.Running());
}

TEST_F(VLCti, AProviderThatCannotBeHadIsLoggedAndTheMonitorStays) {
  struct Case {
    const char* provider;
    const char* script;
    const char* logged;
  };
  const Case cases[] = {
      {nullptr, nullptr, "no telephony provider is set: no line is monitored"},
      {"tapi", "", "unknown telephony provider \"tapi\": no line is monitored"},
      {"replay", "line name=\"CO 01\"\nstate handle=7 state=idle\n", "line 2: handle 7 is not a call"},
      {"replay", "new line=0 handle=1\n", "line 1: no line is declared"},
      {"replay", "line name=\"CO 01\"\nnew line=0 handle=1 state=talking\n", "\"state\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    fs::remove(root.ManagerDir() / std::string(names::kCtiMonitorLog));
    Registry registry(root.RegistryFile());
    ASSERT_FALSE(registry.DeleteKey(names::kCtiRegistryKey));
    if (c.provider) {
      ASSERT_FALSE(registry.SetString(names::kCtiRegistryKey, names::kCtiProviderValue, c.provider));
    }
    if (c.script) {
      root.WriteFile("telephony.txt", c.script);
      ASSERT_FALSE(registry.SetString(names::kCtiRegistryKey, names::kCtiScriptValue, (root / "telephony.txt").string()));
    }
    StartProgram();
    ASSERT_TRUE(WaitUntil([&] { return MonitorLog().find(c.logged) != std::string::npos; }, 60s)) << MonitorLog();
    EXPECT_TRUE(cti.Running());
    EXPECT_TRUE(cti.Terminate(5s));
    EXPECT_TRUE(Events(root.ServerDir()).empty());
  }
}

}  // namespace
}  // namespace vl::test
