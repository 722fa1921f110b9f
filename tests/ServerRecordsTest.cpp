// VLHttp's record requests, live listening and line watchers, end to end: the real program
// in a temporary install root, consoles on their own loopback addresses.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>

#include "common/ConsoleField.h"
#include "common/NewRecordNotice.h"
#include "common/NumberFile.h"
#include "common/RecordInfoBlock.h"
#include "common/SettingsFile.h"
#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "common/WavHeader.h"
#include "console/core/QueryResultReader.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/RoadTools.h"
#include "tests/support/PushConsole.h"
#include "tests/support/TestConsole.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSerial = "KORVID_QT101603";

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written in place, as the recording service appends to a recording: open, write, close.
void Append(const fs::path& p, const std::string& bytes) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Written whole under a '.' name and renamed into place, as exchange files are.
void Drop(const fs::path& p, const std::string& bytes) {
  fs::path tmp = p.parent_path() / ("." + p.filename().string());
  std::ofstream(tmp, std::ios::binary) << bytes;
  fs::rename(tmp, p);
}

std::size_t Count(const std::vector<ConsolePush>& pushes, char letter) {
  return std::count_if(pushes.begin(), pushes.end(), [&](const ConsolePush& p) { return p.letter == letter; });
}

class RecordsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    admin = std::make_unique<PushConsole>("127.0.0.2", 0);
    pushPort = admin->PushPort();
    op = std::make_unique<PushConsole>("127.0.0.3", pushPort);
    all = std::make_unique<PushConsole>("127.0.0.4", pushPort);
    store = root.Path() / "store";
    dbFolder = root.Path() / "db";
    fs::create_directories(store / "VoiceData");
    fs::create_directories(dbFolder);
    fs::create_directories(root.TempDataDir());
    sqlite3_open((dbFolder / "Records.db").c_str(), &db);
    Exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE calls (CO TEXT, \"DATE\" TEXT, \"TIME\" TEXT, LENGTH TEXT,"
             " EXT TEXT, IEXT INTEGER, NUMBER TEXT, CALLERID TEXT, COMMENT TEXT, NOTAUTODEL INTEGER);");
  }

  void TearDown() override {
    if (server.Valid()) server.Terminate(5s);
    sqlite3_close(db);
  }

  void Start(std::chrono::milliseconds pushSendTimeout = 4000ms) {
    UsersAndSettingsFile settings;
    auto user = [](std::string name, std::string allowed) {
      UserData u;
      u.UserName = std::move(name);
      u.AllowedLines = std::move(allowed);
      u.Active = u.OnlineListening = u.DeleteRecords = true;
      return u;
    };
    settings.Users = {user("admin", "999"), user("op", "200"), user("all", "")};
    settings.Users[2].Password = "pw";
    settings.StorageFolder = store.string();
    settings.DatabaseMode = databaseMode;
    settings.DatabaseFolder = dbFolder.string();
    root.WriteFile("VLManager/data", EncodeSettingsFile(settings, kDefaultSettingsKey));
    // Logged in before a restart of the modules: the server takes them from `ondata`.
    std::string ondata;
    for (auto [address, name] : {std::pair{"127.0.0.2", "admin"}, {"127.0.0.3", "op"}, {"127.0.0.4", "all"}})
      ondata += char(std::strlen(address)) + std::string(address) + char(std::strlen(name)) + name;
    root.WriteFile("VLManager/ondata", ondata);
    root.WriteFile("VLManager/restart", "");

    serverPort = FreePort();
    setenv("VOCALON_SERVER_PORT", std::to_string(serverPort).c_str(), 1);
    setenv("VOCALON_PUSH_PORT", std::to_string(pushPort).c_str(), 1);
    setenv("VOCALON_SERVER_ADDRESS", "127.0.0.1", 1);
    setenv("VOCALON_PUSH_SEND_TIMEOUT_MS", std::to_string(pushSendTimeout.count()).c_str(), 1);
    server = SpawnProcess(root.InstallProgram("VLHttp", "VLHttpServer"));
    ASSERT_TRUE(server.Valid());
    for (int i = 0; i < 500; ++i) {
      TcpStream probe;
      if (!probe.Connect("127.0.0.1", serverPort, 100ms) && ServerOfRootListens(root, serverPort)) return;
      std::this_thread::sleep_for(20ms);
    }
    FAIL() << "VLHttp did not open its request port";
  }

  void AddRow(const std::string& co, const std::string& date, const std::string& time, const std::string& ext,
              int iext = 0, const std::string& length = "00:01:00") {
    Exec(db, "INSERT INTO calls VALUES ('" + co + "','" + date + "','" + time + "','" + length + "','" + ext + "'," +
                 std::to_string(iext) + ",'incoming','777',' ',0)");
  }
  std::string Row(const std::string& column, const std::string& co, const std::string& date, const std::string& time) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, ("SELECT " + column + " FROM calls WHERE CO=?1 AND \"DATE\"=?2 AND \"TIME\"=?3").c_str(), -1,
                       &s, nullptr);
    sqlite3_bind_text(s, 1, co.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, time.c_str(), -1, SQLITE_TRANSIENT);
    std::string out = "<none>";
    if (sqlite3_step(s) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
  }

  static std::string Query(const std::string& date) {
    return PackField("d", 2) + PackField(date, 30) + PackField("00:00:00", 30) + PackField(date, 30) +
           PackField("23:59:59", 30) + PackField("0", 1) + PackField("", 500) + PackField("0", 1) +
           PackField("", 500) + PackField("0", 1) + PackField("", 500);
  }
  // The last complete query result a console received.
  static std::optional<ConsolePush> Result(PushConsole& console, std::size_t nth = 1) {
    bool ok = console.WaitFor([&](const auto& p) {
      return static_cast<std::size_t>(std::count_if(p.begin(), p.end(), [](const ConsolePush& r) {
               return r.letter == 'f' && r.complete;
             })) >= nth;
    });
    if (!ok) return std::nullopt;
    std::vector<ConsolePush> pushes = console.Pushes();
    for (auto it = pushes.rbegin(); it != pushes.rend(); ++it)
      if (it->letter == 'f' && it->complete) return *it;
    return std::nullopt;
  }

  InstallRoot root;
  bool databaseMode = true;
  std::unique_ptr<PushConsole> admin, op, all;
  std::uint16_t pushPort = 0, serverPort = 0;
  fs::path store, dbFolder;
  sqlite3* db = nullptr;
  ProcessHandle server;
};

TEST_F(RecordsServer, WatchersPushCallsNumbersAndNewRecordsToTheRightConsoles) {
  Start();
  const std::string name = "15.03.2024 10 11 12 " + kSerial + " - 2.wav";
  Append(root.TempDataDir() / ("3" + name), std::string(44, '\0'));
  const std::string line = PackField(kSerial, 30) + PackField("2", 2);
  for (PushConsole* c : {admin.get(), op.get(), all.get()})
    EXPECT_TRUE(c->WaitFor([&](const auto& p) { return Count(p, 'b') == 1 && p[0].bytes == line; })) << c->Address();
  fs::rename(root.TempDataDir() / ("3" + name), root.TempDataDir() / ("0" + name));
  EXPECT_TRUE(all->WaitFor([&](const auto& p) {
    return Count(p, 'd') == 1 && p.back().bytes == PackField("1", 2) + line;
  }));

  auto number = EncodeNumberRecord("5551234", true);
  Drop(root.ServerDir() / ("numberqt" + kSerial + "1" + "05"), std::string(number.begin(), number.end()));
  const std::string numberPush = PackField(kSerial, 30) + PackField("1", 2) + PackField("5551234", 40) +
                                 PackField("", 30) + PackField("1", 2);
  // The call end's push to this console may finish after the number's (each push is served on
  // a thread of its own), so the number is found by its letter.
  EXPECT_TRUE(op->WaitFor([&](const auto& p) {
    auto k = std::find_if(p.begin(), p.end(), [](const ConsolePush& x) { return x.letter == 'k'; });
    return Count(p, 'k') == 1 && k->bytes == numberPush;
  }));
  EXPECT_FALSE(fs::exists(root.ServerDir() / ("numberqt" + kSerial + "105")));

  auto notice = [&](const std::string& ext) {
    NewRecordNotice n{kSerial, "01", "Office", "15.03.2024 10 11 12", "00 01 05",
                      BuildRecordInfoBlock("5551234", ext, "777")};
    return EncodeNewRecordNotice(n);
  };
  Drop(root.TempDataDir() / "play1", notice("200"));
  for (PushConsole* c : {admin.get(), op.get(), all.get()})
    EXPECT_TRUE(c->WaitFor([&](const auto& p) { return Count(p, 'a') == 1; })) << c->Address();
  EXPECT_FALSE(fs::exists(root.TempDataDir() / "play1"));
  EXPECT_EQ(op->Pushes().back().bytes.substr(0, 30), PackField(kSerial, 30));

  Drop(root.TempDataDir() / "play2", notice("300"));
  EXPECT_TRUE(admin->WaitFor([&](const auto& p) { return Count(p, 'a') == 2; }));
  EXPECT_TRUE(all->WaitFor([&](const auto& p) { return Count(p, 'a') == 2; }));
  // A later push reaches op only after the walk of the second notice has ended.
  Append(root.TempDataDir() / ("3" + name), std::string(44, '\0'));
  EXPECT_TRUE(op->WaitFor([&](const auto& p) { return Count(p, 'b') == 2; }));
  EXPECT_EQ(Count(op->Pushes(), 'a'), 1u);
}

TEST_F(RecordsServer, QueryArrivesAsDirectedPushWithJoinedTransfers) {
  AddRow("K1", "20240315", "10:00:00", "200", 0, "00:01:00");
  AddRow("K1", "20240315", "10:01:00", "201", 2, "00:02:30");
  AddRow("K2", "20240315", "11:00:00", "300");
  AddRow("K3", "20240315", "12:00:00", "200");
  AddRow("K3", "20240316", "12:00:00", "200");
  Start();
  op->Request(serverPort, Query("15.03.2024"));
  std::optional<ConsolePush> r = Result(*op);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mode, "y");
  EXPECT_EQ(r->progress.back(), 100);
  ASSERT_EQ(r->rows.size(), 2u);
  EXPECT_EQ(r->rows[0].substr(0, 40), "15.03.2024 12:00:00 K3                  ");
  EXPECT_EQ(r->rows[1].substr(0, 50), "15.03.2024 10:00:00 K1                  00:03:30  ");
  EXPECT_EQ(r->rows[1].substr(85, 10), "200,201   ");
  EXPECT_EQ(Count(admin->Pushes(), 'f'), 0u);  // directed to the one that asked

  admin->Request(serverPort, Query("15.03.2024"));
  r = Result(*admin);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rows.size(), 3u);

  // The first query gave the database its period index.
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'calls_date_time'", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 1);
  sqlite3_finalize(s);
}

TEST_F(RecordsServer, TwoHundredFiftyRowsArriveAsTwoBlocksAndARemainder) {
  Exec(db, "BEGIN");
  for (int i = 0; i < 250; ++i) {
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
    AddRow("K1", "20240401", t, "101");
  }
  Exec(db, "COMMIT");
  Start();
  admin->Request(serverPort, Query("01.04.2024"));
  std::optional<ConsolePush> r = Result(*admin);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->blockCount, 2u);
  ASSERT_EQ(r->rows.size(), 250u);
  EXPECT_EQ(r->rows[0].substr(0, 19), "01.04.2024 00:04:09");
  EXPECT_EQ(r->rows[249].substr(0, 19), "01.04.2024 00:00:00");
  EXPECT_EQ(r->progress.size(), 100u);
}

class StoredRecording : public RecordsServer {
 protected:
  void SetUp() override {
    RecordsServer::SetUp();
    fs::create_directories(store / "VoiceData/20240315");
    std::mt19937 random(7);
    std::string audio(50000, '\0');
    for (char& c : audio) c = static_cast<char>(random());
    bytes = audio + MakeStoredTail(BuildRecordInfoBlock("5551234", "101", "777"));
    file = store / "VoiceData/20240315/K1100000.wav";
    std::ofstream(file, std::ios::binary) << bytes;
    AddRow("K1", "20240315", "10:00:00", "101");
    root.WriteFile("outside.wav", "secret");
    Start();
  }
  std::string Key() { return RecordKey("K1", "15.03.2024 10 00 00"); }
  std::string bytes;
  fs::path file;
};

TEST_F(StoredRecording, DownloadReturnsTheFileAndRefusesKeysOutsideTheStore) {
  EXPECT_EQ(admin->Request(serverPort, PackField("i", 2) + Key()), bytes);
  for (auto [line, when] : {std::pair{"../../../outside", "15.03.2024 10 00 00"},
                            {"K1", "15.03.2024 10 00 0/"},
                            {"K1", "../../2024 10 00 00"},
                            {"K1", "15.03.2024 10:00:.."},
                            {"K1", "15.03.2024"}})
    EXPECT_EQ(admin->Request(serverPort, PackField("i", 2) + RecordKey(line, when)), "") << line << " " << when;
}

TEST_F(StoredRecording, UserOutsideTheRecordsLinesGetsNothingAndChangesNothing) {
  EXPECT_EQ(op->Request(serverPort, PackField("i", 2) + Key()), "");
  op->Request(serverPort, PackField("m", 2) + PackField("K1", 30) + PackField("15.03.2024", 30) +
                              PackField("10:00:00", 30) + PackField("mine", 100));
  op->Request(serverPort, PackField("r", 2) + PackField("K1", 30) + PackField("15.03.2024 10 00 00", 30) +
                              PackField("1", 1));
  op->Request(serverPort, PackField("n", 2) + PackField("1", 10) + Key());
  EXPECT_EQ(Read(file), bytes);
  EXPECT_EQ(Row("COMMENT || NOTAUTODEL", "K1", "20240315", "10:00:00"), " 0");
  // A user whose list is empty sees it.
  EXPECT_EQ(all->Request(serverPort, PackField("i", 2) + Key()), bytes);
}

TEST_F(StoredRecording, CommentKeepAndDeleteChangeTailRowAndFile) {
  admin->Request(serverPort, PackField("m", 2) + PackField("K1", 30) + PackField("15.03.2024", 30) +
                                 PackField("10:00:00", 30) + PackField("called back", 100));
  std::string after = Read(file);
  ASSERT_EQ(after.size(), bytes.size());
  EXPECT_EQ(after.substr(0, 50000), bytes.substr(0, 50000));
  EXPECT_EQ(ParseRecordTail(after.substr(50000))->Comment, "called back");
  EXPECT_EQ(ParseRecordTail(after.substr(50000))->Extensions, "101");
  EXPECT_EQ(Row("COMMENT", "K1", "20240315", "10:00:00"), "called back");

  admin->Request(serverPort, PackField("r", 2) + PackField("K1", 30) + PackField("15.03.2024 10 00 00", 30) +
                                 PackField("1", 1));
  EXPECT_EQ(Read(file)[50000], 'N');
  EXPECT_EQ(Row("NOTAUTODEL", "K1", "20240315", "10:00:00"), "1");

  admin->Request(serverPort, PackField("n", 2) + PackField("1", 10) + Key());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Row("EXT", "K1", "20240315", "10:00:00"), "<none>");
}

TEST_F(StoredRecording, ADeleteWaitingForItsKeysHoldsUpNobody) {
  // Announces two keys and sends one: the server waits for the second with no lock held.
  TcpStream pending = admin->Open(serverPort, PackField("n", 2) + PackField("2", 10) + Key());
  std::this_thread::sleep_for(300ms);
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(admin->Request(serverPort, PackField("i", 2) + Key()), bytes);
  op->Request(serverPort, Query("15.03.2024"));
  EXPECT_TRUE(Result(*op));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
  EXPECT_TRUE(fs::exists(file));
  pending.Close();  // the console gives up: the key it sent is handled
  for (int i = 0; i < 250 && fs::exists(file); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(RecordsServer, LiveListeningStreamsNewBytesAndStops) {
  Start();
  const fs::path recording = root.TempDataDir() / ("315.03.2024 10 11 12 " + kSerial + " - 1.wav");
  admin->Request(serverPort, PackField("l", 2) + PackField(kSerial + "1", 30), true);
  ASSERT_TRUE(admin->WaitFor([](const auto& p) { return Count(p, 'e') == 1; }));
  auto liveIn = [](const std::vector<ConsolePush>& pushes) {
    for (const ConsolePush& p : pushes)
      if (p.letter == 'e') return p;
    return ConsolePush{};
  };
  auto live = [&] { return liveIn(admin->Pushes()); };
  std::string first(20000, '\0');
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7);
  first[20] = 1;
  Append(recording, first);
  ASSERT_TRUE(admin->WaitFor([&](const auto& p) { return liveIn(p).chunks.size() == 1; }));
  EXPECT_EQ(live().chunks[0], first.substr(12000));
  std::string more(5000, 'm');
  Append(recording, more);
  ASSERT_TRUE(admin->WaitFor([&](const auto& p) { return liveIn(p).chunks.size() == 2; }));
  EXPECT_EQ(live().chunks[1], more + std::string(3000, '\0'));
  // Another line's recording is not heard.
  Append(root.TempDataDir() / ("315.03.2024 10 11 12 " + kSerial + " - 11.wav"), first);

  EXPECT_EQ(admin->Request(serverPort, PackField("s", 2)), PackField("1", 1));
  EXPECT_TRUE(admin->WaitFor([&](const auto& p) { return liveIn(p).complete; }));
  EXPECT_EQ(live().chunks.size(), 2u);
}

TEST_F(RecordsServer, ListeningFromAVanishedConsolesAddressWorksAgain) {
  Start();
  const fs::path recording = root.TempDataDir() / ("315.03.2024 10 11 12 " + kSerial + " - 1.wav");
  Append(recording, std::string(20000, 'a'));
  const std::string listen = PackField("l", 2) + PackField(kSerial + "1", 30);
  all->Request(serverPort, listen, true);
  ASSERT_TRUE(all->WaitFor([](const auto& p) { return Count(p, 'e') == 1; }));
  all->DropLiveAudio();  // the console ended without "s"
  all->Request(serverPort, listen, true);
  ASSERT_TRUE(all->WaitFor([](const auto& p) { return Count(p, 'e') == 2; }));
  Append(recording, std::string(3000, 'b'));
  auto lastLive = [](const std::vector<ConsolePush>& p) {
    for (auto it = p.rbegin(); it != p.rend(); ++it)
      if (it->letter == 'e') return *it;
    return ConsolePush{};
  };
  EXPECT_TRUE(all->WaitFor([&](const auto& p) { return lastLive(p).chunks.size() == 1; }));
  EXPECT_FALSE(lastLive(all->Pushes()).complete);
  all->Request(serverPort, PackField("s", 2));
}

TEST_F(RecordsServer, AStalledConsoleDoesNotHoldUpOtherRequests) {
  Exec(db, "BEGIN");
  for (int i = 0; i < 30000; ++i) {
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
    AddRow("K" + std::to_string(i / 86400), "20240501", t, "200");
  }
  Exec(db, "COMMIT");
  Start(60000ms);
  admin->stalled = true;
  admin->Request(serverPort, Query("01.05.2024"), true);
  std::this_thread::sleep_for(500ms);  // the result is under way and the console takes nothing

  const auto begun = std::chrono::steady_clock::now();
  op->Request(serverPort, PackField("m", 2) + PackField("K0", 30) + PackField("01.05.2024", 30) +
                              PackField("00:00:05", 30) + PackField("meanwhile", 100));
  EXPECT_EQ(Row("COMMENT", "K0", "20240501", "00:00:05"), "meanwhile");
  TestConsole late("127.0.0.5", serverPort, pushPort);
  EXPECT_TRUE(late.Login("all", "pw"));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);

  admin->stalled = false;
  std::optional<ConsolePush> r = Result(*admin);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rows.size(), 30000u);
}

// The server keeps no call database: the query scans the store, the console reads the
// batches with its own reader.
class FileScan : public RecordsServer {
 protected:
  void SetUp() override {
    RecordsServer::SetUp();
    databaseMode = false;
    Put("20240315", "K1100000.wav", "5550001", "200");
    Put("20240315", "K2110000.wav", "5550002", "300");
    Put("20240315", "K1120000.wav", "5551234", "200");
    Put("20240316", "K1090000.wav", "5550003", "200");
    fs::path damaged = store / "VoiceData/20240315/K3130000.wav";
    std::ofstream(damaged, std::ios::binary) << std::string(100, 'x');
    Start();
  }
  void Put(const std::string& day, const std::string& name, const std::string& number, const std::string& ext) {
    fs::create_directories(store / "VoiceData" / day);
    auto header = BuildPcmHeader(8000);
    std::ofstream(store / "VoiceData" / day / name, std::ios::binary)
        << std::string(header.begin(), header.end()) << std::string(8000, '\x80')
        << MakeStoredTail(BuildRecordInfoBlock(number, ext, "777"));
  }
  static std::string ScanQuery(const std::string& from, const std::string& to, const std::string& lines = "",
                               const std::string& exts = "", const std::string& numbers = "") {
    auto filter = [](const std::string& list) { return PackField(list.empty() ? "0" : "1", 1) + PackField(list, 500); };
    return PackField("d", 2) + PackField(from, 30) + PackField("00:00:00", 30) + PackField(to, 30) +
           PackField("23:59:59", 30) + filter(lines) + filter(exts) + filter(numbers);
  }
  // "time line ext" of the rows as the console's records grid orders them.
  std::vector<std::string> Rows(PushConsole& console, const std::string& query) {
    std::size_t before = Count(console.Pushes(), 'f');
    console.Request(serverPort, query);
    std::optional<ConsolePush> r = Result(console, before + 1);
    if (!r) return {"<no result>"};
    EXPECT_EQ(r->mode, "n");
    console::QueryResultReader reader;
    reader.Feed(PackField("n", 2) + r->bytes);
    EXPECT_EQ(reader.GetState(), console::QueryResultReader::State::Complete);
    std::vector<std::string> out;
    for (const console::RecordRow& row : reader.TakeRows())
      out.push_back(row.Date + " " + row.Time + " " + row.Line + " " + row.Extensions + " " + row.Length);
    return out;
  }
};

TEST_F(FileScan, StoredRecordingsNewestFirstWithFiltersAndAllowedLines) {
  EXPECT_EQ(Rows(*all, ScanQuery("15.03.2024", "16.03.2024")),
            (std::vector<std::string>{"16.03.2024 09:00:00 K1 200 00:00:01", "15.03.2024 12:00:00 K1 200 00:00:01",
                                      "15.03.2024 11:00:00 K2 300 00:00:01", "15.03.2024 10:00:00 K1 200 00:00:01"}));
  struct Case {
    PushConsole* console;
    std::string query;
    std::vector<std::string> times;
  } cases[] = {
      {op.get(), ScanQuery("15.03.2024", "15.03.2024"), {"12:00:00", "10:00:00"}},  // op may see 200 only
      {admin.get(), ScanQuery("15.03.2024", "15.03.2024"), {"12:00:00", "11:00:00", "10:00:00"}},
      {all.get(), ScanQuery("15.03.2024", "16.03.2024", "K2"), {"11:00:00"}},
      {all.get(), ScanQuery("15.03.2024", "16.03.2024", "", "300"), {"11:00:00"}},
      {all.get(), ScanQuery("15.03.2024", "16.03.2024", "", "", "5551234"), {"12:00:00"}},
      {all.get(), ScanQuery("01.01.2020", "31.12.2020"), {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> times;
    for (const std::string& row : Rows(*c.console, c.query)) times.push_back(row.substr(11, 8));
    EXPECT_EQ(times, c.times) << c.console->Address() << " " << UnpackField(c.query.substr(123, 500));
  }
  // An empty result is the end marker alone.
  std::vector<ConsolePush> pushes = all->Pushes();
  EXPECT_EQ(pushes.back().bytes, PackField("no", 10));
}

TEST_F(RecordsServer, CallReportAnswersOnTheRequestConnection) {
  Exec(db, "INSERT INTO calls VALUES ('K1','20240315','10:00:00','00:01:30','101',0,'incoming','777',' ',0),"
           " ('K1','20240316','10:00:00','00:02:00','101',0,'5551234',' ',' ',0),"
           " ('K2','20240316','11:00:00','00:05:00',' ',0,'incoming','778',' ',0),"
           " ('K1','20240317','10:00:00','00:02:00','101',0,'5551234',' ',' ',0)");
  Start();
  auto report = [&](const std::string& from, const std::string& to, const std::string& grouping) {
    return op->Request(serverPort, PackField("z", 2) + PackField(from, 30) + PackField(to, 30) + PackField(grouping, 1));
  };
  auto row = [](std::initializer_list<const char*> fields) {
    std::string out;
    for (const char* f : fields) out += PackField(f, 20);
    return out;
  };
  EXPECT_EQ(report("15.03.2024", "16.03.2024", "0"),
            PackField("1", 10) + row({"101", "1", "00:01:30", "1", "00:02:00", "2", "00:03:30"}));
  EXPECT_EQ(report("16.03.2024", "16.03.2024", "1"),
            PackField("1", 10) + row({"K1", "0", "00:00:00", "1", "00:02:00", "1", "00:02:00"}));
  EXPECT_EQ(report("18.03.2024", "31.03.2024", "1"), PackField("0", 10));
  EXPECT_EQ(report("16.03.2024'--", "x", "1"), PackField("0", 10));
}

}  // namespace
}  // namespace vl::test
