// The real VLManager in a temporary install root, fed as the recording service feeds it.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <random>
#include <set>

#include "common/ByteCoding.h"
#include "common/NewRecordNotice.h"
#include "common/audio/FormatCatalogue.h"
#include "common/RecordInfoBlock.h"
#include "common/platform/NamedMutex.h"
#include "manager/tests/ManagerFixture.h"

namespace vl::test {
namespace {

constexpr const char* kQt = "KORVID_QT101603";
constexpr const char* kQms = "KORVID_QMS00001";
constexpr const char* kQ7y = "KORVID_Q7YK0001";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What ManagerRoot::RecordQt writes.
std::string QtBytes(size_t audio) {
  auto h = BuildPcmHeader(static_cast<std::uint32_t>(audio));
  return std::string(reinterpret_cast<char*>(h.data()), h.size()) + std::string(audio, '\x80');
}

class ManagerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    m.WriteDevice(DeviceFileKind::Qt, kQt, {"Reception", "Sales/2", "L3", "L4"});
  }
  void StartWith(SettingsChoice c = {}) {
    m.WriteSettings(c);
    m.Start();
    ASSERT_TRUE(WaitUntil([&] { return Count(m.Log(), "VLManager started") >= 1; }));
  }
  ManagerRoot m;
};

TEST_F(ManagerEndToEnd, QtRecordingIsStoredWithItsNumberTailNoticeAndRow) {
  for (bool incoming : {true, false}) {
    SCOPED_TRACE(incoming ? "caller id" : "dialled number");
    ManagerRoot m;
    m.WriteDevice(DeviceFileKind::Qt, kQt, {"Reception", "Sales/2", "L3", "L4"});
    m.WriteSettings({});
    m.Start();
    ASSERT_TRUE(WaitUntil([&] { return Count(m.Log(), "VLManager started") >= 1; }));
    std::string numberFile = *BuildLineFileName({LineFileKind::Number, kQt, 1, 7});
    auto record = EncodeNumberRecord("5551234", incoming);
    ASSERT_FALSE(WriteExchangeFile(m.Root().ServiceDir() / numberFile,
                                   std::string_view(reinterpret_cast<char*>(record.data()), record.size())));
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(m.Root().ServiceDir() / numberFile); }));

    std::string name = m.RecordQt("17.12.2026 10 30 05", kQt, "1", 3 * 8000 + 100);
    std::string source = QtBytes(3 * 8000 + 100);
    fs::path stored = m.Storage() / "VoiceData" / "20261217" / "Reception103005.wav";
    ASSERT_TRUE(WaitUntil([&] { return ReadCalls(m.Db()).size() == 1; })) << m.Log();

    std::string block = BuildRecordInfoBlock(incoming ? "" : "5551234", "", incoming ? "5551234" : "");
    EXPECT_EQ(ReadAll(stored), source + MakeStoredTail(block));
    EXPECT_FALSE(fs::exists(m.TempData() / name));
    EXPECT_EQ(ReadAll(m.TempData() / "play1"),
              EncodeNewRecordNotice({kQt, "01", "Reception", "17.12.2026 10 30 05", "00 00 03", block}));
    auto rows = ReadCalls(m.Db());
    ASSERT_EQ(rows.size(), 1u);
    const CallsRow& r = rows[0];
    EXPECT_EQ(r.co, "Reception");
    EXPECT_EQ(r.date, "20261217");
    EXPECT_EQ(r.time, "10:30:05");
    EXPECT_EQ(r.length, "00:00:03");
    EXPECT_EQ(r.ext, "");
    EXPECT_EQ(r.iext, 0);
    EXPECT_EQ(r.number, incoming ? "" : "5551234");
    EXPECT_EQ(r.callerId, incoming ? "5551234" : "");
    EXPECT_EQ(r.comment, " ");
    EXPECT_EQ(r.notAutoDel, 0);
    EXPECT_EQ(m.Stop(), 0);
  }
}

TEST_F(ManagerEndToEnd, RewrittenSettingsApplyWithoutRestart) {
  StartWith({.minCallSeconds = 1});
  m.RecordQt("17.12.2026 09 00 00", kQt, "2", 5 * 8000);
  ASSERT_TRUE(WaitUntil([&] { return ReadCalls(m.Db()).size() == 1; })) << m.Log();
  EXPECT_TRUE(fs::exists(m.Storage() / "VoiceData/20261217/Sales02090000.wav"));  // '/' made '0'

  m.WriteSettings({.minCallSeconds = 10});
  // The load of the first file may be logged more than once; wait for the new value itself.
  ASSERT_TRUE(WaitUntil([&] { return Count(m.Log(), "(minimum call 10 s)") >= 1; })) << m.Log();
  std::string shortOne = m.RecordQt("17.12.2026 09 05 00", kQt, "2", 5 * 8000);
  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(m.TempData() / shortOne); }));
  EXPECT_EQ(ReadCalls(m.Db()).size(), 1u);
  EXPECT_EQ(m.Stored().size(), 1u);
}

TEST_F(ManagerEndToEnd, IpRecordingsGetTheirCallDataAndTheirOwnLength) {
  m.WriteDevice(DeviceFileKind::Qms, kQms, {"Ip1", "Ip2", "Ip3", "Ip4"});
  StartWith();
  struct Case {
    const char* serial;
    WavFormatTag tag;
    std::uint32_t bytesPerSecond;
    const char* start;
    const char* stored;
  } cases[] = {
      {kQms, WavFormatTag::ALaw, 16000, "17.12.2026 11 00 00", "Ip4110000.wav"},
      {kQ7y, WavFormatTag::G729, 2000, "17.12.2026 11 00 01", "Ip4110001.wav"},
  };
  size_t done = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    m.WriteDevice(DeviceFileKind::Qms, c.serial, {"Ip1", "Ip2", "Ip3", "Ip4"});
    auto data = EncodeIpCallRecord({c.start, c.serial, 4, "201", "5550000", true});
    fs::path file = m.Root().ServiceDir() / *IpCallFileName(static_cast<int>(done));
    ASSERT_FALSE(WriteExchangeFile(file, std::string_view(reinterpret_cast<char*>(data->data()), data->size())));
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(file); }));
    auto h = BuildStereoHeader(c.tag, 5 * c.bytesPerSecond);
    std::string name = m.Record(c.start, c.serial, "4", std::string(5 * c.bytesPerSecond, 'U'),
                                std::string_view(reinterpret_cast<char*>(h.data()), h.size()));
    ASSERT_TRUE(WaitUntil([&] { return ReadCalls(m.Db()).size() == done + 1; })) << m.Log();
    auto row = ReadCalls(m.Db()).back();
    EXPECT_EQ(row.ext, "201");
    EXPECT_EQ(row.number, "incoming");
    EXPECT_EQ(row.callerId, "5550000");
    EXPECT_EQ(row.length, "00:00:05");
    std::string stored = ReadAll(m.Storage() / "VoiceData/20261217" / c.stored);
    ASSERT_EQ(stored.size(), h.size() + 5 * c.bytesPerSecond + 200);
    EXPECT_EQ(stored.substr(stored.size() - 200), MakeStoredTail(BuildRecordInfoBlock("incoming", "201", "5550000")));
    ++done;
  }
}

TEST_F(ManagerEndToEnd, RecordingIsConvertedIntoTheStorageFormat) {
  std::optional<audio::WaveFormat> chosen;
  for (const auto& offered : audio::OfferedFormats(audio::RecordingFamily::Qt))
    if (offered.format.formatTag == 0x11) chosen = offered.format;  // IMA ADPCM
  ASSERT_TRUE(chosen);
  std::vector<std::uint8_t> bytes = audio::SerializeWaveFormat(*chosen);
  StartWith({.qtFormat = std::string(bytes.begin(), bytes.end())});
  std::string name = m.RecordQt("17.12.2026 12 30 00", kQt, "1", 3 * 8000);
  ASSERT_TRUE(WaitUntil([&] { return ReadCalls(m.Db()).size() == 1; })) << m.Log();
  std::string stored = ReadAll(m.Storage() / "VoiceData/20261217/Reception123000.wav");
  ASSERT_GT(stored.size(), 244u);
  EXPECT_EQ(DecodeLe16(&stored[20]), 0x11);
  EXPECT_LT(stored.size(), 3u * 8000);
  EXPECT_EQ(stored.substr(stored.size() - 200), MakeStoredTail(BuildRecordInfoBlock("", "", "")));
  EXPECT_FALSE(fs::exists(m.TempData() / name));
  for (auto& e : fs::directory_iterator(m.Storage() / "VoiceData/20261217"))
    EXPECT_EQ(e.path().filename(), "Reception123000.wav");
}

TEST_F(ManagerEndToEnd, MissingStorageFolderKeepsTheRecording) {
  fs::path later = m.Root().Path() / "later";
  StartWith({.storageFolder = later.string()});
  std::string name = m.RecordQt("17.12.2026 12 00 00", kQt, "1", 3 * 8000);
  ASSERT_TRUE(WaitUntil([&] { return Count(m.Log(), "does not exist") >= 1; }));
  EXPECT_TRUE(fs::exists(m.TempData() / name));
  EXPECT_TRUE(ReadCalls(m.Db()).empty());

  fs::create_directories(later);
  m.WriteSettings({.storageFolder = later.string()});  // the next load takes it in
  ASSERT_TRUE(WaitUntil([&] { return ReadCalls(m.Db()).size() == 1; })) << m.Log();
  EXPECT_TRUE(fs::exists(later / "VoiceData/20261217/Reception120000.wav"));
  EXPECT_FALSE(fs::exists(m.TempData() / name));
}

TEST_F(ManagerEndToEnd, RecordingsFinishedWhileNotRunningAreTakenInAtStart) {
  m.WriteSettings({});
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) names.push_back(m.RecordQt("17.12.2026 13 00 0" + std::to_string(i), kQt, "3", 2 * 8000));
  m.Start();
  ASSERT_TRUE(WaitUntil([&] { return ReadCalls(m.Db()).size() == 5; })) << m.Log();
  for (const auto& n : names) EXPECT_FALSE(fs::exists(m.TempData() / n));
  EXPECT_EQ(m.Stored().size(), 5u);
}

TEST_F(ManagerEndToEnd, TerminatedInTheMiddleOfABurstStoresNothingHalf) {
  StartWith();
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    char start[32];
    std::snprintf(start, sizeof start, "17.12.2026 17 %02d %02d", i / 60, i % 60);
    names.push_back(m.RecordQt(start, kQt, std::to_string(i % 4 + 1), 2 * 8000));
  }
  EXPECT_EQ(m.Stop(), 0);
  // Each recording is either stored with its row or untouched in TempData; nothing between.
  EXPECT_EQ(ReadCalls(m.Db()).size(), m.Stored().size());
  EXPECT_EQ(m.Stored().size() + m.TempDataFiles('0').size(), names.size());
  EXPECT_TRUE(!fs::exists(m.TempData() / ".intake") || fs::is_empty(m.TempData() / ".intake"));
  for (const auto& n : m.TempDataFiles('0')) EXPECT_EQ(fs::file_size(m.TempData() / n), 44u + 2 * 8000) << n;

  m.Start();
  ASSERT_TRUE(WaitUntil([&] { return ReadCalls(m.Db()).size() == names.size(); })) << m.Log();
  EXPECT_EQ(m.Stored().size(), names.size());
}

TEST_F(ManagerEndToEnd, StoreOnAnotherFileSystem) {
  std::string tmpl = "/dev/shm/vocalon-store-XXXXXX";
  if (!mkdtemp(tmpl.data())) GTEST_SKIP() << "no /dev/shm";
  struct Cleanup {
    std::string path;
    ~Cleanup() { fs::remove_all(path); }
  } cleanup{tmpl};
  struct stat a, b;
  ASSERT_EQ(stat(tmpl.c_str(), &a), 0);
  ASSERT_EQ(stat(m.TempData().c_str(), &b), 0);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";

  StartWith({.storageFolder = tmpl});
  std::string name = m.RecordQt("17.12.2026 14 00 00", kQt, "4", 3 * 8000);
  std::string source = QtBytes(3 * 8000);
  ASSERT_TRUE(WaitUntil([&] { return ReadCalls(m.Db()).size() == 1; })) << m.Log();
  std::string stored = ReadAll(fs::path(tmpl) / "VoiceData/20261217/L4140000.wav");
  EXPECT_EQ(stored, source + MakeStoredTail(BuildRecordInfoBlock("", "", "")));
  EXPECT_FALSE(fs::exists(m.TempData() / name));
  for (auto& e : fs::directory_iterator(fs::path(tmpl) / "VoiceData/20261217"))
    EXPECT_NE(e.path().filename().string()[0], '.');
}

// The console back-end server's side of the notices: read and delete under "muaddtofile".
class NoticeReader {
 public:
  explicit NoticeReader(fs::path tempData) : tempData_(std::move(tempData)), thread_([this](std::stop_token st) {
    NamedMutex lock("muaddtofile");
    while (!st.stop_requested()) {
      if (lock.TryLock(std::chrono::milliseconds(5000))) {
        for (auto& e : fs::directory_iterator(tempData_)) {
          std::string n = e.path().filename();
          if (n.rfind("play", 0) != 0) continue;
          if (ReadAll(e.path()).size() == kNewRecordNoticeSize) ++count_;
          fs::remove(e.path());
        }
        lock.Unlock();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }) {}
  int Count() const { return count_; }

 private:
  fs::path tempData_;
  std::atomic<int> count_{0};
  std::jthread thread_;
};

TEST_F(ManagerEndToEnd, FiveHundredRecordingsFromFourWriters) {
  StartWith();
  NoticeReader reader(m.TempData());
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 125; ++i) {
        char start[32];
        std::snprintf(start, sizeof start, "17.12.2026 15 %02d %02d", i / 60, i % 60);
        m.RecordQt(start, kQt, std::to_string(w + 1), 2 * 8000);
      }
    });
  }
  for (auto& t : writers) t.join();
  ASSERT_TRUE(WaitUntil([&] { return ReadCalls(m.Db()).size() >= 500 && reader.Count() >= 500; },
                        std::chrono::seconds(120)))
      << ReadCalls(m.Db()).size() << " rows, " << reader.Count() << " notices\n" << m.Log();
  EXPECT_EQ(ReadCalls(m.Db()).size(), 500u);
  EXPECT_EQ(m.Stored().size(), 500u);
  EXPECT_EQ(reader.Count(), 500);
  EXPECT_TRUE(m.TempDataFiles('0').empty());
}

TEST_F(ManagerEndToEnd, KilledAtRandomMomentsEveryRecordingEndsStoredOnce) {
  m.WriteSettings({});
  std::mt19937 random(20261217);
  std::map<std::string, size_t> sizes;  // stored name -> source size
  int made = 0;
  for (int round = 0; round < 50; ++round) {
    m.Start();
    for (int i = 0; i < 8; ++i, ++made) {
      char start[32];
      std::snprintf(start, sizeof start, "17.12.2026 16 %02d %02d", made / 60, made % 60);
      size_t audio = 2 * 8000 + static_cast<size_t>(made);
      m.RecordQt(start, kQt, std::to_string(made % 4 + 1), audio);
      static const char* lines[] = {"Reception", "Sales02", "L3", "L4"};
      char stored[64];
      std::snprintf(stored, sizeof stored, "%s16%02d%02d.wav", lines[made % 4], made / 60, made % 60);
      sizes[stored] = audio + 44;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    m.Kill(SIGKILL);
  }
  m.Start();
  ASSERT_TRUE(WaitUntil([&] { return ReadCalls(m.Db()).size() >= sizes.size() && m.TempDataFiles('0').empty(); },
                        std::chrono::seconds(60)))
      << m.Log();
  EXPECT_EQ(m.Stop(), 0);

  auto stored = m.Stored();
  ASSERT_EQ(stored.size(), sizes.size());
  for (const auto& path : stored) {
    std::string name = path.filename();
    ASSERT_TRUE(sizes.count(name)) << name;
    std::string bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), sizes[name] + 200) << name;  // exactly one tail
    EXPECT_EQ(bytes.substr(bytes.size() - 200), MakeStoredTail(BuildRecordInfoBlock("", "", ""))) << name;
  }
  std::set<std::string> rowKeys;
  for (const auto& r : ReadCalls(m.Db())) {
    std::string key = r.co + r.time;
    EXPECT_TRUE(rowKeys.insert(key).second) << "second row for " << key;
  }
  EXPECT_EQ(rowKeys.size(), sizes.size());
  EXPECT_TRUE(m.TempDataFiles('0').empty());
  EXPECT_TRUE(m.TempDataFiles('3').empty());
  EXPECT_TRUE(fs::is_empty(m.TempData() / ".intake") || !fs::exists(m.TempData() / ".intake"));
}

}  // namespace
}  // namespace vl::test
