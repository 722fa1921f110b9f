// The save-settings request against the real VLHttp: `data`, the registry, the service's start
// type, `sql server.ini`, the device files' sync marks and VLCti, each as a page leaves them;
// and pages that are refused or malformed, which leave all of it alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/audio/FormatCatalogue.h"
#include "server/SettingsBlock.h"
#include "server/tests/ServerFixture.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* kServiceKey = "SOFTWARE\\Vocalon4\\VLService";

// A whole page; `changes` replaces fields by their 1-based number.
std::string Page(const std::map<int, std::string>& changes = {}) {
  std::array<std::string, 35> f = {
      "0", "1", "/srv/new store", "1", "/srv/newdb", "7", "14", "80", "2", "0", "1", "777", "/srv/wt2", "0",
      "300-310", ";",
      "1", "8000", "1", "8", "1", "8000",    // QT: PCM 8 kHz 8-bit mono
      "6", "16000", "2", "8", "2", "8000",   // others: A-law stereo
      "", "", "0", "sqlhost", "0", "user2", ""};
  for (auto& [n, v] : changes) f[static_cast<std::size_t>(n - 1)] = v;
  std::string out;
  for (std::size_t i = 0; i < f.size(); ++i) out += ConsoleFieldBytes(f[i], kSettingsBlockWidths[i]);
  return out;
}

class SettingsRequest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) { return fixture.root.ReadFile("VLManager/" + name); }
  UsersAndSettingsFile Data() {
    auto file = DecodeSettingsFile(File("data"), kDefaultSettingsKey);
    EXPECT_TRUE(file);
    return file ? *file : UsersAndSettingsFile{};
  }
  // Every file the page may touch, and the registry.
  std::string Everything() {
    return File("data") + "|" + File("sql server.ini") + "|" + File("QB") + "|" + File("QT") + "|" + File("QC") +
           "|" + ReadAll(fixture.root.RegistryFile()) + "|" + ReadAll(fixture.root / "run/VLService.state");
  }
  bool Send(TestConsole& console, const std::string& fields) {
    ConsoleConnection c = console.Request('b');
    c.Send(fields);
    return c.ClosedWithoutData();
  }
  bool LoginOk(TestConsole& console, std::string_view user, std::string_view password) {
    auto reply = console.Login(user, password);
    return reply && reply->result == "1";
  }
  std::optional<ServiceStartType> StartType() {
    auto config = MakeSupervisorServiceControl(fixture.root / "run")->QueryConfig();
    return config ? std::optional(config->startType) : std::nullopt;
  }

  FixtureRoot fixture;
  Registry registry{fixture.root.RegistryFile()};
};

TEST_F(SettingsRequest, ThePageGoesIntoDataRegistryAndSqlIni) {
  UsersAndSettingsFile before = Data();
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.3", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(console, "legacy", "plain"));  // the right to change settings

  ASSERT_TRUE(Send(console, Page({{33, "1"}})));
  UsersAndSettingsFile after = Data();
  EXPECT_EQ(after.StorageFolder, "/srv/new store");
  EXPECT_TRUE(after.DatabaseMode);
  EXPECT_EQ(after.DatabaseFolder, "/srv/newdb");
  EXPECT_EQ(after.MinCallSeconds, 7);
  EXPECT_EQ(after.KeepDays, 14);
  EXPECT_EQ(after.FolderLimitPercent, 80);
  EXPECT_EQ(after.SyncMode, 2);
  EXPECT_FALSE(after.SeparateTransferFiles);
  EXPECT_TRUE(after.CtiLogging);
  EXPECT_EQ(after.HiddenExtensions, "777");
  EXPECT_EQ(after.WinTariffFolder, "/srv/wt2");
  EXPECT_EQ(after.RecordFilterMode, 0);
  EXPECT_EQ(after.ExceptNumbers, "300-310");
  EXPECT_EQ(after.OnlyNumbers, ";");
  // PCM is stored without codec bytes (the held header keeps its own count).
  const WaveFormat& qt = after.QtFileFormat;
  EXPECT_TRUE(SameFormatNumbers(qt, PcmFormat(1, 8000, 8)));
  EXPECT_TRUE(qt.extra.empty());
  EXPECT_EQ(qt.HeaderExtraSize(), 4);
  EXPECT_EQ(after.OtherFileFormat, G711Format(kTagAlaw, 2));
  // The users stay; the older clear password is hashed by the save.
  ASSERT_EQ(after.Users.size(), before.Users.size());
  EXPECT_EQ(after.Users[0], before.Users[0]);
  EXPECT_TRUE(IsPasswordHash(after.Users[3].Password));
  EXPECT_EQ(fs::status(fixture.root.ManagerDir() / "data").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(registry.GetDword(kServiceKey, "startwithconsole"), 0u);
  EXPECT_EQ(registry.GetDword(kServiceKey, "trey"), 1u);
  // An empty SQL password keeps the stored one (consoles never receive it).
  EXPECT_EQ(File("sql server.ini"),
            "servername = sqlhost\r\nwindows authorization = true\r\nuser = user2\r\npassword = dbsecret\r\n");
  ASSERT_TRUE(Send(console, Page({{1, "1"}, {2, "x"}, {35, "new secret"}})));
  EXPECT_EQ(File("sql server.ini"),
            "servername = sqlhost\r\nwindows authorization = false\r\nuser = user2\r\npassword = new secret\r\n");
  EXPECT_EQ(registry.GetDword(kServiceKey, "startwithconsole"), 1u);
  EXPECT_EQ(registry.GetDword(kServiceKey, "trey"), 0u);

  // A compressed format is stored as the catalogue gives it, codec bytes included.
  const audio::OfferedFormat* ima = nullptr;
  for (const auto& entry : audio::FormatCatalogue())
    if (entry.format.formatTag == kTagImaAdpcm && !entry.format.extra.empty() && !ima) ima = &entry;
  ASSERT_NE(ima, nullptr);
  const WaveFormat& w = ima->format;
  ASSERT_TRUE(Send(console, Page({{17, std::to_string(w.formatTag)}, {18, std::to_string(w.avgBytesPerSec)},
                                  {19, std::to_string(w.channels)}, {20, std::to_string(w.bitsPerSample)},
                                  {21, std::to_string(w.blockAlign)}, {22, std::to_string(w.samplesPerSec)}})));
  EXPECT_EQ(Data().QtFileFormat, w);
}

TEST_F(SettingsRequest, RefusedOrMalformedPagesChangeNothing) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole oper("127.0.0.3", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(oper, "oper", fixture.operPassword));
  TestConsole stranger("127.0.0.4", server.port, server.pushPort);
  TestConsole admin("127.0.0.2", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(admin, "Administrator", fixture.adminPassword));
  const std::string before = Everything();

  const std::string full = Page({{29, "0"}, {30, "KORVID_QT101604"}, {31, "1"}});
  EXPECT_TRUE(Send(oper, full));
  EXPECT_TRUE(Send(stranger, full));
  for (int field : {4, 6, 9, 17, 28, 33}) EXPECT_TRUE(Send(admin, Page({{field, "x"}}))) << field;
  EXPECT_TRUE(Send(admin, Page({{7, "4294967296"}})));  // beyond 32 bits
  {
    ConsoleConnection cut = admin.Request('b');
    cut.Send(full.substr(0, full.size() - 10));
  }
  EXPECT_TRUE(admin.Probe());
  EXPECT_EQ(Everything(), before);
}

TEST_F(SettingsRequest, AutomaticStartFollowsTheSwitchAgainstWhatTheLoginFound) {
  registry.SetString(kRunKey, "other", "/usr/bin/other");
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole admin("127.0.0.2", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(admin, "Administrator", fixture.adminPassword));  // finds it automatic
  const std::string launcher = (fixture.root.Path() / "VLService/VLLauncher").string() + " /avto";

  struct Step {
    std::string field;
    ServiceStartType expected;
    bool runValue;
  };
  const Step steps[] = {
      {"1", ServiceStartType::Automatic, false},  // already on: nothing to do
      {"0", ServiceStartType::Demand, false},
      {"0", ServiceStartType::Demand, false},
      {"", ServiceStartType::Demand, false},       // neither on nor off
      {"1", ServiceStartType::Automatic, true},
      {"1", ServiceStartType::Automatic, true},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(Send(admin, Page({{29, s.field}}))) << s.field;
    EXPECT_EQ(StartType(), s.expected) << s.field;
    EXPECT_EQ(registry.GetString(kRunKey, "vocalonlauncher"),
              s.runValue ? std::optional<std::string>(launcher) : std::nullopt) << s.field;
  }
  EXPECT_EQ(registry.GetString(kRunKey, "other"), "/usr/bin/other");

  // Changed behind the server's back: a page equal to the remembered state changes nothing.
  MakeSupervisorServiceControl(fixture.root / "run")->ChangeStartType(ServiceStartType::Demand);
  ASSERT_TRUE(Send(admin, Page({{29, "1"}})));
  EXPECT_EQ(StartType(), ServiceStartType::Demand);
}

TEST_F(SettingsRequest, SyncMarkGoesIntoTheDevicesOwnRecord) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole admin("127.0.0.2", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(admin, "Administrator", fixture.adminPassword));

  struct Case {
    std::string serial, mark;
    const char* file;
    std::size_t position;  // 0: no file changes
    char expected;
  };
  const Case cases[] = {
      {"KORVID_QB1X0001", "1", "QB", 1 * 2001 + 82, '+'},
      {"KORVID_QB1X0001", "0", "QB", 1 * 2001 + 82, '-'},
      {"KORVID_QT101604", "1", "QT", 4 * 501 + 98, '+'},
      {"KORVID_QT101604", "x", "QT", 4 * 501 + 98, '-'},
      {"KORVID_QC000002", "1", "QC", 0, 0},   // looked for in the QT file only
      {"KORVID_QT10160", "1", "QT", 0, 0},    // exact serials only
      {"", "1", "QT", 0, 0},
  };
  for (const Case& c : cases) {
    std::string qb = File("QB"), qt = File("QT"), qc = File("QC");
    ASSERT_TRUE(Send(admin, Page({{30, c.serial}, {31, c.mark}}))) << c.serial;
    std::string& changed = std::string(c.file) == "QB" ? qb : qt;
    if (c.position) changed[c.position] = c.expected;
    EXPECT_EQ(File("QB"), qb) << c.serial << " " << c.mark;
    EXPECT_EQ(File("QT"), qt) << c.serial << " " << c.mark;
    EXPECT_EQ(File("QC"), qc) << c.serial << " " << c.mark;
  }
}

bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::vector<pid_t> Starts(const fs::path& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

TEST_F(SettingsRequest, CallDataModeThreeRunsVLCtiFromTheServersFolder) {
  // A stand-in for VLCti that notes each start and runs until it is ended.
  const fs::path starts = fixture.root.Path() / "cti-starts";
  fixture.root.WriteFile("VLHttpServer/VLCti", "#!/bin/sh\necho $$ >> '" + starts.string() + "'\nexec sleep 120\n");
  fs::permissions(fixture.root.ServerDir() / "VLCti", fs::perms::owner_all);
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole admin("127.0.0.2", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(admin, "Administrator", fixture.adminPassword));

  ASSERT_TRUE(Send(admin, Page({{9, "3"}})));
  for (int i = 0; i < 500 && Starts(starts).empty(); ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_EQ(Starts(starts).size(), 1u);
  const pid_t cti = Starts(starts).front();
  EXPECT_TRUE(Alive(cti));
  EXPECT_EQ(Data().SyncMode, 3);

  ASSERT_TRUE(Send(admin, Page({{9, "3"}})));
  std::this_thread::sleep_for(milliseconds(100));  // a second start would have noted itself by now
  EXPECT_EQ(Starts(starts).size(), 1u);

  ASSERT_TRUE(Send(admin, Page({{9, "0"}})));
  EXPECT_FALSE(Alive(cti));
  EXPECT_EQ(Data().SyncMode, 0);
  if (Alive(cti)) kill(cti, SIGKILL);
}

}  // namespace
}  // namespace vl::test
