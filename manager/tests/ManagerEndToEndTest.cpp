// The real VLManager in a temporary install root, fed as the recording service feeds it.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include "common/ByteCoding.h"
#include "common/NewRecordNotice.h"
#include "common/audio/FormatCatalogue.h"
#include "common/RecordInfoBlock.h"
#include "common/platform/NamedMutex.h"
#include "manager/ManagerOptions.h"
#include "manager/tests/ManagerFixture.h"
#include "tests/support/SmallFileSystem.h"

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
    ASSERT_TRUE(WaitUntil([&] { return m.Settled(1); })) << m.Log();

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
  ASSERT_TRUE(WaitUntil([&] { return m.Settled(1); })) << m.Log();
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
    std::uint16_t tag;
    std::uint32_t bytesPerSecond;
    const char* start;
    const char* stored;
  } cases[] = {
      {kQms, kTagAlaw, 16000, "17.12.2026 11 00 00", "Ip4110000.wav"},
      {kQ7y, kTagG729, 2000, "17.12.2026 11 00 01", "Ip4110001.wav"},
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
    ASSERT_TRUE(WaitUntil([&] { return m.Settled(done + 1); })) << m.Log();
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
  std::optional<WaveFormat> chosen;
  for (const auto& offered : audio::OfferedFormats(audio::RecordingFamily::Qt))
    if (offered.format.formatTag == 0x11) chosen = offered.format;  // IMA ADPCM
  ASSERT_TRUE(chosen);
  StartWith({.qtFormat = *chosen});
  std::string name = m.RecordQt("17.12.2026 12 30 00", kQt, "1", 3 * 8000);
  ASSERT_TRUE(WaitUntil([&] { return m.Settled(1); })) << m.Log();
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
  ASSERT_TRUE(WaitUntil([&] { return m.Settled(1); })) << m.Log();
  EXPECT_TRUE(fs::exists(later / "VoiceData/20261217/Reception120000.wav"));
  EXPECT_FALSE(fs::exists(m.TempData() / name));
}

TEST_F(ManagerEndToEnd, RecordingsFinishedWhileNotRunningAreTakenInAtStart) {
  m.WriteSettings({});
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) names.push_back(m.RecordQt("17.12.2026 13 00 0" + std::to_string(i), kQt, "3", 2 * 8000));
  m.Start();
  ASSERT_TRUE(WaitUntil([&] { return m.Settled(5); })) << m.Log();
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
  ASSERT_TRUE(WaitUntil([&] { return m.Settled(names.size()); })) << m.Log();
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
  ASSERT_TRUE(WaitUntil([&] { return m.Settled(1); })) << m.Log();
  std::string stored = ReadAll(fs::path(tmpl) / "VoiceData/20261217/L4140000.wav");
  EXPECT_EQ(stored, source + MakeStoredTail(BuildRecordInfoBlock("", "", "")));
  EXPECT_FALSE(fs::exists(m.TempData() / name));
  for (auto& e : fs::directory_iterator(fs::path(tmpl) / "VoiceData/20261217"))
    EXPECT_NE(e.path().filename().string()[0], '.');
}

// The console back-end server's side of the notices: read and delete under "muaddtofile".
// Each notice is counted under its line name and start, so a second one shows.
class NoticeReader {
 public:
  explicit NoticeReader(fs::path tempData) : tempData_(std::move(tempData)), thread_([this](std::stop_token st) {
    NamedMutex lock("muaddtofile");
    auto lastPass = std::chrono::steady_clock::now();
    while (!st.stop_requested()) {
      if (lock.TryLock(std::chrono::milliseconds(5000))) {
        const auto now = std::chrono::steady_clock::now();
        longestWait_ = std::max<long>(longestWait_, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastPass).count());
        lastPass = now;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(tempData_, ec)) {
          std::string n = e.path().filename();
          if (n.rfind("play", 0) != 0) continue;
          FormatResult<NewRecordNotice> notice = DecodeNewRecordNotice(ReadAll(e.path()));
          std::lock_guard guard(mutex_);
          if (notice)
            ++seen_[Trimmed(notice->LineName) + " " + notice->Start];
          else
            ++damaged_;
          fs::remove(e.path());
        }
        lock.Unlock();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }) {}
  int Count() const {
    std::lock_guard guard(mutex_);
    int n = damaged_;
    for (const auto& [key, count] : seen_) n += count;
    return n;
  }
  std::map<std::string, int> Seen() const {
    std::lock_guard guard(mutex_);
    return seen_;
  }
  int Damaged() const {
    std::lock_guard guard(mutex_);
    return damaged_;
  }
  // The longest time between two looks (a reader that falls behind fills the ring).
  long LongestWaitMs() const { return longestWait_; }

 private:
  static std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  fs::path tempData_;
  mutable std::mutex mutex_;
  std::map<std::string, int> seen_;  // guarded by mutex_
  int damaged_ = 0;                  // guarded by mutex_
  std::atomic<long> longestWait_{0};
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
  ASSERT_TRUE(WaitUntil([&] { return m.Settled(500) && reader.Count() >= 500; }, std::chrono::seconds(120)))
      << ReadCalls(m.Db()).size() << " rows, " << reader.Count() << " notices\n" << m.Log();
  EXPECT_EQ(m.Stored().size(), 500u);
  EXPECT_EQ(reader.Count(), 500);
}

// A number from the environment, for the soak script; the default otherwise.
int FromEnvironment(const char* name, int fallback) {
  const char* text = getenv(name);
  return text && atoi(text) > 0 ? atoi(text) : fallback;
}

// What a stored file must be: the recording as it was, or its conversion (a WAV whose sizes
// count its audio only), followed by exactly one tail.
void ExpectOneTail(const fs::path& path, const std::string& source, bool converted, const std::string& tail) {
  SCOPED_TRACE(path.filename().string());
  std::string bytes = ReadAll(path);
  ASSERT_GT(bytes.size(), 200u);
  EXPECT_EQ(bytes.substr(bytes.size() - 200), tail);
  if (!converted) {
    EXPECT_EQ(bytes.size(), source.size() + 200);
    EXPECT_EQ(bytes.substr(0, source.size()), source);
    return;
  }
  auto le32 = [&](size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 2]) << 16 |
                                      static_cast<unsigned char>(bytes[at + 3]) << 24);
  };
  ASSERT_EQ(bytes.substr(0, 4), "RIFF");
  const size_t dataAt = 20 + le32(16);  // "data" behind the fmt chunk
  ASSERT_LT(dataAt + 8, bytes.size());
  ASSERT_EQ(bytes.substr(dataAt, 4), "data");
  const std::uint32_t data = le32(dataAt + 4);
  EXPECT_EQ(bytes.size(), dataAt + 8 + data + 200);
  EXPECT_EQ(le32(4), le32(16) + data + 20);
  // GSM 6.10 in 65-byte blocks of 320 samples, one byte a sample in the recording.
  EXPECT_EQ(data, 65 * ((source.size() - 44 + 319) / 320));
}

// Writers keep finishing recordings (QT ones converted into GSM 6.10, IP ones stored as
// recorded) while VLManager is killed at random moments, 200 times, and started again. Once it
// has run to its end, every recording is stored exactly once with one tail, one row and one
// notice, and TempData holds nothing but an empty journal folder.
TEST_F(ManagerEndToEnd, KilledAtRandomMomentsEveryRecordingEndsStoredOnce) {
  const int kills = FromEnvironment("VOCALON_KILLS", 200);
  const int perRound = 5;  // 1,000 recordings over 200 kills
  const unsigned seed = static_cast<unsigned>(FromEnvironment("VOCALON_KILL_SEED", static_cast<int>(std::random_device()() >> 1)));
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::optional<WaveFormat> gsm;
  for (const auto& offered : audio::OfferedFormats(audio::RecordingFamily::Qt))
    if (offered.format.formatTag == kTagGsm610) gsm = offered.format;
  ASSERT_TRUE(gsm);
  m.WriteDevice(DeviceFileKind::Qms, kQms, {"Ip1", "Ip2", "Ip3", "Ip4"});
  m.WriteSettings({.qtFormat = *gsm});
  NoticeReader reader(m.TempData());
  // What waits (a notice for its reader, say) is tried again soon.
  setenv(kIntakeRetryEnv, "1000", 1);
  struct RetryDefault {
    ~RetryDefault() { unsetenv(kIntakeRetryEnv); }
  } retryDefault;

  struct Expected {
    std::string source;
    bool converted;
  };
  std::map<std::string, Expected> expected;  // stored name -> what it holds
  std::mutex expectedMutex;
  static const char* qtLines[] = {"Reception", "Sales02", "L3", "L4"};
  auto write = [&](int k) {
    char start[32];
    std::snprintf(start, sizeof start, "17.12.2026 %02d %02d %02d", 10 + k / 3600, k / 60 % 60, k % 60);
    const int line = k / 2 % 4;
    std::string bytes, stored = k % 2 ? "Ip" + std::to_string(line + 1) : qtLines[line];
    stored += std::string(start + 11, 2) + std::string(start + 14, 2) + std::string(start + 17, 2) + ".wav";
    if (k % 2 == 0) {
      bytes = QtBytes(2 * 8000 + static_cast<size_t>(k));
      m.RecordQt(start, kQt, std::to_string(line + 1), 2 * 8000 + static_cast<size_t>(k));
    } else {
      const size_t audio = 2 * 16000 + 2 * static_cast<size_t>(k);
      auto h = BuildStereoHeader(kTagAlaw, static_cast<std::uint32_t>(audio));
      bytes = std::string(reinterpret_cast<char*>(h.data()), h.size()) + std::string(audio, 'U');
      m.Record(start, kQms, std::to_string(line + 1), std::string(audio, 'U'), std::string_view(bytes).substr(0, h.size()));
    }
    std::lock_guard lock(expectedMutex);
    expected[stored] = {bytes, k % 2 == 0};
  };

  std::mt19937 random(seed);
  int made = 0;
  for (int round = 0; round < kills; ++round) {
    const int starts = Count(m.Log(), "VLManager started");
    m.Start();
    // Four writers finish their recordings while VLManager starts, resumes and takes in.
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
      writers.emplace_back([&, w, first = made] {
        for (int k = first + w; k < first + perRound; k += 4) write(k);
      });
    made += perRound;
    // A quarter of the kills anywhere in the start-up; the others once it runs, amid the intakes
    // it resumes and the new ones, most of them early (a fast build finishes its work soon),
    // some later (a slow one has only begun).
    const int when = static_cast<int>(random() % 4);
    if (when != 0) {
      ASSERT_TRUE(WaitUntil([&] { return Count(m.Log(), "VLManager started") > starts; }, std::chrono::seconds(60)));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (when == 3 ? 400000 : 60000)));
    m.Kill(SIGKILL);
    for (auto& t : writers) t.join();
  }
  const size_t total = expected.size();
  ASSERT_EQ(total, static_cast<size_t>(made));
  // The last run must be up before it is judged and stopped: the work may already be settled by
  // the runs before it, and a SIGTERM ahead of its signal mask would end it by the signal.
  const int startsBefore = Count(m.Log(), "VLManager started");
  m.Start();
  ASSERT_TRUE(WaitUntil([&] {
    return Count(m.Log(), "VLManager started") > startsBefore && m.Settled(total) &&
           reader.Count() >= static_cast<int>(total);
  },
                        std::chrono::seconds(300)))
      << ReadCalls(m.Db()).size() << " rows, " << reader.Count() << " notices, " << m.Stored().size() << " stored\n"
      << m.Log();
  EXPECT_EQ(m.Stop(), 0);
  // How often a kill cut an intake short, for the record (chance decides it).
  RecordProperty("interrupted_intakes", Count(m.Log(), "finishing an interrupted intake"));
  RecordProperty("notice_ring_full", Count(m.Log(), "every notice name is waiting for its reader"));
  RecordProperty("reader_longest_wait_ms", static_cast<int>(reader.LongestWaitMs()));

  const std::string tail = MakeStoredTail(BuildRecordInfoBlock("", "", ""));
  auto stored = m.Stored();
  EXPECT_EQ(stored.size(), total);
  for (const auto& path : stored) {
    auto it = expected.find(path.filename());
    ASSERT_NE(it, expected.end()) << path;
    ExpectOneTail(path, it->second.source, it->second.converted, tail);
  }
  std::map<std::string, int> rows;
  for (const auto& r : ReadCalls(m.Db())) ++rows[r.co + " " + r.time];
  EXPECT_EQ(rows.size(), total);
  for (const auto& [key, count] : rows) EXPECT_EQ(count, 1) << "rows of " << key;
  std::map<std::string, int> notices = reader.Seen();
  EXPECT_EQ(notices.size(), total);
  EXPECT_EQ(reader.Damaged(), 0);
  for (const auto& [key, count] : notices) EXPECT_EQ(count, 1) << "notices of " << key;
  // Nothing in TempData but the empty journal folder; nothing half made in the store.
  for (auto& e : fs::directory_iterator(m.TempData())) {
    EXPECT_EQ(e.path().filename(), ".intake");
    EXPECT_TRUE(fs::is_directory(e.path()) && fs::is_empty(e.path()));
  }
  for (auto& e : fs::recursive_directory_iterator(m.Storage() / "VoiceData"))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// A file system that runs full holds recordings back without losing any. With the call
// database on it, the recordings are stored and their rows wait with their intakes open, and
// nothing is announced; with the store on it, the recordings wait in TempData. Once there is
// room again every recording is stored with its row and its notice, without a restart.
TEST_F(ManagerEndToEnd, AFullDiskHoldsRecordingsBackUntilThereIsRoomAgain) {
  for (bool databaseFull : {true, false}) {
    SCOPED_TRACE(databaseFull ? "database full" : "store full");
    SmallFileSystem small(1 << 20);
    if (!small) GTEST_SKIP() << small.Why();
    ManagerRoot m;
    m.WriteDevice(DeviceFileKind::Qt, kQt, {"Reception", "Sales/2", "L3", "L4"});
    const fs::path store = databaseFull ? m.Storage() : small.Path();
    const fs::path dbFolder = databaseFull ? small.Path() : m.Root().ManagerDir();
    const std::string db = (dbFolder / "Records.db").string();
    m.WriteSettings({.storageFolder = store.string(), .databaseFolder = dbFolder.string()});
    setenv(kIntakeRetryEnv, "200", 1);
    m.Start();
    unsetenv(kIntakeRetryEnv);
    ASSERT_TRUE(WaitUntil([&] { return Count(m.Log(), "VLManager started") >= 1 && fs::exists(db); }));
    NoticeReader reader(m.TempData());
    const fs::path filler = small.Fill();
    const int count = 40;
    for (int i = 0; i < count; ++i) {
      char start[32];
      std::snprintf(start, sizeof start, "17.12.2026 18 00 %02d", i);
      m.RecordQt(start, kQt, std::to_string(i % 4 + 1), 2 * 8000 + static_cast<size_t>(i));
    }
    if (databaseFull) {
      ASSERT_TRUE(WaitUntil([&] { return m.StoredIn(store).size() == count && Count(m.Log(), "disk full") > 0; },
                            std::chrono::seconds(60)))
          << m.Log();
      // Stored but not announced: a notice only ever follows its row.
      const size_t rows = ReadCalls(db).size();
      EXPECT_LT(rows, static_cast<size_t>(count));
      EXPECT_LE(reader.Count(), static_cast<int>(rows));
      EXPECT_FALSE(fs::is_empty(m.TempData() / ".intake"));
    } else {
      // Each recording says once why it waits.
      ASSERT_TRUE(WaitUntil([&] { return Count(m.Log(), "disk full") == count; }, std::chrono::seconds(60))) << m.Log();
      EXPECT_TRUE(m.StoredIn(store).empty());
      EXPECT_EQ(m.TempDataFiles('0').size(), static_cast<size_t>(count));
      EXPECT_TRUE(ReadCalls(db).empty());
      EXPECT_EQ(reader.Count(), 0);
    }

    fs::remove(filler);
    auto settled = [&] {
      return ReadCalls(db).size() == count && m.TempDataFiles('0').empty() && fs::is_empty(m.TempData() / ".intake") &&
             reader.Count() == count;
    };
    ASSERT_TRUE(WaitUntil(settled, std::chrono::seconds(60))) << m.Log();
    const std::string tail = MakeStoredTail(BuildRecordInfoBlock("", "", ""));
    EXPECT_EQ(m.StoredIn(store).size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      char stored[32];
      std::snprintf(stored, sizeof stored, "%s1800%02d.wav",
                    std::vector<std::string>{"Reception", "Sales02", "L3", "L4"}[i % 4].c_str(), i);
      ExpectOneTail(store / "VoiceData/20261217" / stored, QtBytes(2 * 8000 + static_cast<size_t>(i)), false, tail);
    }
    for (const auto& [key, n] : reader.Seen()) EXPECT_EQ(n, 1) << key;
    EXPECT_EQ(m.Stop(), 0);
  }
}

}  // namespace
}  // namespace vl::test
