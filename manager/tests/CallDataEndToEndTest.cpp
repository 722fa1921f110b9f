// The real VLManager binding call data to QB recordings: telephony call events (call-data
// mode 3), the line data of the QB devices (mode 0) and the call-accounting program's
// Calls.dbf (mode 1), as the other programs leave their files.
#include <chrono>
#include <thread>

#include "common/CtiEventRecord.h"
#include "common/DchRecord.h"
#include "common/platform/Clock.h"
#include "manager/tests/CallsDbfFixture.h"
#include "manager/tests/ManagerFixture.h"

namespace vl::test {
namespace {

using namespace std::chrono;

constexpr const char* kQb = "KORVID_QB000001";
constexpr std::size_t kQbBytesPerSecond = 16000;

std::string Format(system_clock::time_point when, const char* pattern) {
  const LocalTime t = ToLocalTime(when);
  char text[32];
  if (std::string_view(pattern) == "name")
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d %02d %02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
  else
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

class CallDataEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { m.WriteDevice(DeviceFileKind::Qb, kQb, {"05", "06"}); }

  void StartWith(SettingsChoice c) {
    m.WriteSettings(c);
    m.Start();
    ASSERT_TRUE(WaitUntil([&] { return m.Log().find("VLManager started") != std::string::npos; })) << m.Log();
  }

  // One file of another program into the VLService folder, waited for until it is taken.
  void Drop(const std::string& name, const std::string& bytes) {
    const fs::path path = m.Root().ServiceDir() / name;
    ASSERT_FALSE(WriteExchangeFile(path, bytes));
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(path); })) << name << "\n" << m.Log();
  }
  void Event(CtiEventKind kind, const CtiEventFields& fields) {
    const auto bytes = EncodeCtiEventRecord(fields);
    Drop(*BuildCtiEventFileName({kind, ++counter_}), std::string(bytes.begin(), bytes.end()));
  }
  // A row of the telephony intake is published only once it has stood for more than a second.
  static void LetRowsStand() { std::this_thread::sleep_for(milliseconds(1200)); }

  // A QB recording on line 1 ("05") that began at start, seconds long.
  std::string RecordQb(system_clock::time_point start, std::size_t seconds) {
    const std::size_t audio = seconds * kQbBytesPerSecond;
    auto h = BuildStereoHeader(kTagAlaw, static_cast<std::uint32_t>(audio));
    return m.Record(Format(start, "name"), kQb, "1", std::string(audio, 'U'),
                    std::string_view(reinterpret_cast<char*>(h.data()), h.size()));
  }

  void Transfer(bool separate);

  ManagerRoot m;
  int counter_ = 0;
};

TEST_F(CallDataEndToEnd, TelephonyEventsGiveATrunkRecordingItsCallerAndExtension) {
  StartWith({.syncMode = 3, .ctiLogging = true});
  Event(CtiEventKind::CallData, {"CO 05", "0x1a", "5551234 Smith", "201"});
  Event(CtiEventKind::CallData, {"EXT201", "0x1a", "5551234 Smith", "201"});
  LetRowsStand();
  Event(CtiEventKind::DeleteData, {"CO 05", "0x1a", "5551234 Smith", "201"});
  RecordQb(system_clock::now() - seconds(10), 5);
  ASSERT_TRUE(WaitUntil([&] { return m.Settled(1); })) << m.Log();
  const std::vector<CallsRow> rows = ReadCalls(m.Db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].co, "05");
  EXPECT_EQ(rows[0].number, "incoming");
  EXPECT_EQ(rows[0].callerId, "5551234 Smith");
  EXPECT_EQ(rows[0].ext, "201");
  EXPECT_EQ(rows[0].iext, 0);
  const std::string ctiLog = ReadAll(m.Root().ManagerDir() / "VLCti.log");
  ASSERT_EQ(ctiLog.size(), 121u) << ctiLog;
  EXPECT_EQ(ctiLog.substr(20), "CO 05               201                 incoming            5551234 Smith       0                   \n");
}

// A call passed from 201 to 202 while line 05 records it.
void CallDataEndToEnd::Transfer(bool separate) {
  {
    StartWith({.syncMode = 3, .separateTransferFiles = separate});
    Event(CtiEventKind::CallData, {"CO 05", "0x2b", "5551234", "201"});
    Event(CtiEventKind::CallData, {"EXT201", "0x2b", "5551234", "201"});
    LetRowsStand();
    // The call goes on to 202: 201's part ends here.
    const system_clock::time_point before = system_clock::now();
    Event(CtiEventKind::CallData, {"EXT202", "0x2b", "5551234", "202"});
    const system_clock::time_point after = system_clock::now();
    LetRowsStand();
    Event(CtiEventKind::DeleteData, {"CO 05", "0x2b", "5551234", "201"});

    const system_clock::time_point start = floor<seconds>(before) - seconds(10);
    RecordQb(start, 20);
    ASSERT_TRUE(WaitUntil([&] { return m.Settled(2); })) << m.Log();
    const std::vector<CallsRow> rows = ReadCalls(m.Db());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].time, Format(start, "time"));
    EXPECT_EQ(rows[0].ext, "201");
    EXPECT_EQ(rows[0].iext, 0);
    EXPECT_EQ(rows[1].ext, "202");
    EXPECT_EQ(rows[1].iext, separate ? 1 : 2);
    // The second part begins where 201's ended.
    std::set<std::string> cut;
    for (auto t = floor<seconds>(before); t <= floor<seconds>(after); t += seconds(1)) cut.insert(Format(t, "time"));
    EXPECT_TRUE(cut.contains(rows[1].time)) << rows[1].time;
    const int firstSeconds = std::stoi(rows[0].length.substr(6)) + 60 * std::stoi(rows[0].length.substr(3, 2));
    EXPECT_GE(firstSeconds, 10);
    EXPECT_LE(firstSeconds, 10 + static_cast<int>(duration_cast<seconds>(after - floor<seconds>(before)).count()));
    for (const CallsRow& row : rows) {
      EXPECT_EQ(row.number, "incoming");
      EXPECT_EQ(row.callerId, "5551234");
    }
    EXPECT_EQ(m.Stored().size(), separate ? 2u : 1u);
    EXPECT_EQ(m.Stop(), 0);
  }
}

TEST_F(CallDataEndToEnd, ATransferredCallIsCutIntoPiecesWithRowsOfTheirOwn) { Transfer(true); }

TEST_F(CallDataEndToEnd, ATransferredCallKeptInOneFileHasARowForEachPart) { Transfer(false); }

TEST_F(CallDataEndToEnd, LineDataOfTheRecorderGivesNumberAndExtension) {
  StartWith({.syncMode = 0});
  const auto bytes = EncodeDchRecord({1, "201", "5557777"});
  Drop(*BuildDchFileName({kQb, 1}), std::string(bytes.begin(), bytes.end()));
  RecordQb(system_clock::now() - seconds(10), 5);
  ASSERT_TRUE(WaitUntil([&] { return m.Settled(1); })) << m.Log();
  const std::vector<CallsRow> rows = ReadCalls(m.Db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ext, "201");
  EXPECT_EQ(rows[0].number, "5557777");
  EXPECT_EQ(ReadAll(m.Root().ManagerDir() / "DCh.log"), "201                 1                   5557777             \n");
}

TEST_F(CallDataEndToEnd, CallAccountingRecordGivesTheTrunkRecordingItsNumber) {
  const fs::path folder = m.Root().Path() / "wintariff";
  fs::create_directories(folder);
  CallsDbf calls(folder / "Calls.dbf");
  calls.Append({"20261217", "05", "200", "5550000", " ", "1", "1", ""});  // before the start: never taken
  StartWith({.syncMode = 1, .winTariffFolder = folder.string()});
  ASSERT_TRUE(WaitUntil([&] { return m.Log().find("is watched") != std::string::npos; })) << m.Log();
  calls.Append({"20261217", "05", "201", "5553333", " ", "2", "2", "Caller"});
  RecordQb(system_clock::now() - seconds(10), 5);
  ASSERT_TRUE(WaitUntil([&] { return m.Settled(1); })) << m.Log();
  const std::vector<CallsRow> rows = ReadCalls(m.Db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ext, "201");
  EXPECT_EQ(rows[0].number, "5553333");
  EXPECT_EQ(rows[0].callerId, "Caller");
  EXPECT_NE(m.Log().find(" Старт WintariffTh \n"), std::string::npos);
}

}  // namespace
}  // namespace vl::test
