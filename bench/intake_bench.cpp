// The real VLManager in a temporary install root: how many finished recordings it takes in per
// second, how long a recording waits from its rename to its committed row, and how many cores
// its movers keep busy converting into GSM 6.10.
//   intake_bench [--benchmark_...]      (VLManager is taken from <build>/bin; VOCALON_BIN_DIR overrides)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/CallsSchema.h"
#include "common/DeviceFile.h"
#include "common/SettingsFile.h"
#include "common/ShippedDeviceFiles.h"
#include "common/WavHeader.h"
#include "common/audio/FormatCatalogue.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/RootPath.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr const char* kSerial = "KORVID_QT101603";
const char* kLines[] = {"L1", "L2", "L3", "L4"};

struct Root {
  fs::path path;
  pid_t pid = 0;
  // qtFormat: the storage format of QT recordings; none keeps PCM.
  explicit Root(const std::optional<vl::WaveFormat>& qtFormat = {}) {
    std::string tmpl = (fs::temp_directory_path() / "vocalon-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
    for (auto d : {"VLService", "VLManager/TempData", "store", "locks"}) fs::create_directories(path / d);
    setenv("VOCALON_LOCK_DIR", (path / "locks").c_str(), 1);
    setenv("VOCALON_REGISTRY", (path / "registry.ini").c_str(), 1);
    const char* bin = getenv("VOCALON_BIN_DIR");
    fs::path from = bin ? fs::path(bin) : fs::path(vl::ExecutableFolder()) / ".." / "bin";
    fs::copy_file(from / "VLManager", path / "VLManager/VLManager");

    std::vector<std::uint8_t> qt = vl::ShippedDeviceFile(vl::DeviceFileKind::Qt);
    std::string serial = vl::EncodeSerialField(kSerial);
    std::copy(serial.begin(), serial.end(), qt.begin() + vl::kSerialOffset);
    for (size_t i = 0; i < 4; ++i) {
      std::string n = vl::EncodeLineNameField(kLines[i]);
      std::copy(n.begin(), n.end(), qt.begin() + static_cast<long>(*vl::LineNameOffset(vl::DeviceFileKind::Qt, i)));
    }
    std::ofstream(path / "VLManager/QT", std::ios::binary).write(reinterpret_cast<char*>(qt.data()), qt.size());
    vl::UsersAndSettingsFile f;
    f.Users.push_back({"admin", "", "", "", true, true, true, true});
    f.StorageFolder = (path / "store").string();
    f.MinCallSeconds = 1;
    f.DatabaseMode = true;
    f.DatabaseFolder = (path / "VLManager").string();
    if (qtFormat) f.QtFileFormat = *qtFormat;
    vl::WriteExchangeFile(path / "VLManager/data", vl::EncodeSettingsFile(f, vl::kDefaultSettingsKey));
    vl::CreateRecordsDatabase((path / "VLManager/Records.db").string());

    std::string exe = (path / "VLManager/VLManager").string();
    char* argv[] = {exe.data(), nullptr};
    posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ);
    auto limit = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < limit && !Started()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool Started() const {
    std::ifstream log(path / "VLManager/VLManager.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return text.find("VLManager started") != std::string::npos;
  }
  // User and system CPU time of VLManager so far, all its threads.
  double CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {  // field 3 is the state
      if (i == 14) utime = std::stoull(field);
      if (i == 15) {
        stime = std::stoull(field);
        break;
      }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  ~Root() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    fs::remove_all(path);
  }
};

// Writes count recordings (2 s of QT audio each), pacing them interval apart (zero: a burst),
// and returns per recording the time from its rename to the moment its row was seen.
std::vector<double> Run(Root& root, int count, std::chrono::microseconds interval, double* seconds) {
  std::map<std::string, Clock::time_point> renamed;  // CO + TIME
  std::map<std::string, Clock::time_point> committed;
  std::mutex mutex;
  std::atomic<bool> done{false};
  std::thread poller([&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2((root.path / "VLManager/Records.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 1000);
    long long last = 0;
    while (!done) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, "SELECT rowid, CO, \"TIME\" FROM calls WHERE rowid > ?", -1, &s, nullptr);
      sqlite3_bind_int64(s, 1, last);
      auto now = Clock::now();
      while (sqlite3_step(s) == SQLITE_ROW) {
        last = sqlite3_column_int64(s, 0);
        std::lock_guard lock(mutex);
        committed[std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))) +
                  reinterpret_cast<const char*>(sqlite3_column_text(s, 2))] = now;
      }
      sqlite3_finalize(s);
      std::lock_guard lock(mutex);
      if (static_cast<int>(committed.size()) >= count) done = true;
      else std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    sqlite3_close(db);
  });
  static int serial = 0;
  auto header = vl::BuildPcmHeader(16000);
  std::string body(reinterpret_cast<char*>(header.data()), header.size());
  body += std::string(16000, '\x80');
  auto start = Clock::now();
  for (int i = 0; i < count; ++i, ++serial) {
    int line = serial % 4;
    int second = serial / 4;
    char name[96], key[32];
    std::snprintf(name, sizeof name, "17.12.2026 %02d %02d %02d %s - %d.wav", second / 3600 % 24, second / 60 % 60,
                  second % 60, kSerial, line + 1);
    std::snprintf(key, sizeof key, "%s%02d:%02d:%02d", kLines[line], second / 3600 % 24, second / 60 % 60, second % 60);
    fs::path temp = root.path / "VLManager/TempData";
    std::ofstream(temp / ("3" + std::string(name)), std::ios::binary) << body;
    {
      std::lock_guard lock(mutex);
      renamed[key] = Clock::now();
    }
    fs::rename(temp / ("3" + std::string(name)), temp / ("0" + std::string(name)));
    if (interval.count()) std::this_thread::sleep_until(start + interval * (i + 1));
  }
  auto limit = Clock::now() + std::chrono::seconds(120);
  while (!done && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  done = true;
  poller.join();
  std::vector<double> latencies;
  Clock::time_point lastCommit = start;
  for (auto& [key, at] : renamed) {
    auto it = committed.find(key);
    if (it == committed.end()) continue;
    latencies.push_back(std::chrono::duration<double, std::milli>(it->second - at).count());
    lastCommit = std::max(lastCommit, it->second);
  }
  *seconds = std::chrono::duration<double>(lastCommit - start).count();
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

void Report(benchmark::State& state, const std::vector<double>& latencies, int count, double seconds) {
  state.counters["stored"] = static_cast<double>(latencies.size());
  state.counters["recordings_per_s"] = latencies.size() == static_cast<size_t>(count) ? count / seconds : 0;
  state.counters["median_latency_ms"] = latencies.empty() ? -1 : latencies[latencies.size() / 2];
  state.counters["p95_latency_ms"] = latencies.empty() ? -1 : latencies[latencies.size() * 95 / 100];
}

void BM_IntakeBurst(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Root root;
    double seconds = 0;
    auto latencies = Run(root, count, std::chrono::microseconds(0), &seconds);
    Report(state, latencies, count, seconds);
  }
}
BENCHMARK(BM_IntakeBurst)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntakePaced(benchmark::State& state) {
  const int perSecond = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Root root;
    double seconds = 0;
    auto latencies = Run(root, perSecond * 3, std::chrono::microseconds(1000000 / perSecond), &seconds);
    Report(state, latencies, perSecond * 3, seconds);
  }
}
BENCHMARK(BM_IntakePaced)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 64 QT recordings of 60 s, finished at once, stored in GSM 6.10 by eight movers: the wall time
// from the renames to the last row, and VLManager's CPU time over it (cores = cpu / wall).
void BM_IntakeConvertGsm(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::optional<vl::WaveFormat> gsm;
  for (const auto& offered : vl::audio::OfferedFormats(vl::audio::RecordingFamily::Qt))
    if (offered.format.formatTag == vl::kTagGsm610) gsm = offered.format;
  if (!gsm) {
    state.SkipWithError("no GSM 6.10 in the catalogue");
    return;
  }
  // A minute of 8-bit audio that is not silence: two tones and a little noise.
  std::string audio(60 * 8000, '\0');
  std::uint32_t noise = 1;
  for (size_t i = 0; i < audio.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    double v = 40 * std::sin(i * 0.0785) + 25 * std::sin(i * 0.301) + static_cast<double>(noise >> 28) - 8;
    audio[i] = static_cast<char>(128 + static_cast<int>(v));
  }
  auto header = vl::BuildPcmHeader(static_cast<std::uint32_t>(audio.size()));
  std::string body(reinterpret_cast<char*>(header.data()), header.size());
  body += audio;
  for (auto _ : state) {
    Root root(*gsm);
    fs::path temp = root.path / "VLManager/TempData";
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      char name[96];
      std::snprintf(name, sizeof name, "17.12.2026 10 %02d %02d %s - %d.wav", i / 4 / 60, i / 4 % 60, kSerial, i % 4 + 1);
      names.push_back(name);
      std::ofstream(temp / ("3" + names.back()), std::ios::binary) << body;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2((root.path / "VLManager/Records.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 1000);
    auto rows = [&] {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM calls", -1, &s, nullptr);
      int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
      sqlite3_finalize(s);
      return n;
    };
    const double cpu0 = root.CpuSeconds();
    const auto start = Clock::now();
    for (const std::string& n : names) fs::rename(temp / ("3" + n), temp / ("0" + n));
    const auto limit = start + std::chrono::seconds(300);
    int stored = 0;
    while ((stored = rows()) < count && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = root.CpuSeconds() - cpu0;
    sqlite3_close(db);
    state.SetIterationTime(wall);
    state.counters["stored"] = stored;
    state.counters["wall_s"] = wall;
    state.counters["cpu_s"] = cpu;
    state.counters["cores"] = wall > 0 ? cpu / wall : 0;
  }
}
BENCHMARK(BM_IntakeConvertGsm)->Arg(64)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
