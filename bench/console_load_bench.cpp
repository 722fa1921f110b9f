// The real VLHttp under the record queries of busy consoles. A call table of 100,000 rows
// over ten days (lines "100201" to "100230"); every query asks for the whole period.
//   WholePeriodVsSqlite3Tool  the query end to end (request to last byte of the push) and
//                             the sqlite3 tool's time for the same SELECT on the same file,
//                             one after the other in each iteration; counter ratio, and
//                             cpu_ratio of the CPU time each used (the server's against the
//                             tool's), which a busy machine disturbs less
//   LineFilterCpu             server CPU of the query (10 of each) with the 131-byte line filter
//                             "0-9999;...;90000-99999;100000-999999999" (which keeps every
//                             row, by its last range) against the same query without it;
//                             counter cpu_ratio
//   FiftyConsoles             50 consoles asking at once; VLHttp's resident memory above
//                             idle, sampled every 5 ms (counter rss_above_idle_mb)
//   LoginUnderCrowd           logins, one every 250 ms for 30 s, while 1,000 connections
//                             send nothing and 50 trickle a byte a second after a login's
//                             command field, each reopened as soon as the server closes it
//                             (default deadlines); each login timed from connect to the
//                             reply's end (counters median_ms, max_ms, over_1s; the same
//                             logins without the crowd for comparison)
// Build with -DVOCALON_BENCH=ON (Release); needs bin/VLHttp of the same build and sqlite3.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/CallsTable.h"
#include "common/ConsoleField.h"
#include "common/LoginRequest.h"
#include "common/Password.h"
#include "common/SettingsFile.h"
#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "tests/support/Crowd.h"

namespace {

namespace fs = std::filesystem;
using namespace vl;
using Clock = std::chrono::steady_clock;

constexpr int kDays = 10;
constexpr int kRowsPerDay = 10000;
constexpr int kConsoles = 50;
constexpr const char* kAdminPassword = "s3cret";
constexpr const char* kLineFilter =
    "0-9999;10000-19999;20000-29999;30000-39999;40000-49999;50000-59999;60000-69999;70000-79999;"
    "80000-89999;90000-99999;100000-999999999";

std::uint16_t FreePort() {
  TcpListener l;
  l.Listen("127.0.0.1", 0);
  return l.Port();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// utime + stime of a process in seconds.
double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// VmRSS in MiB.
double ResidentMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct Server {
  fs::path root;
  ProcessHandle process;
  std::uint16_t port = 0;
  TcpListener pushes;  // every console's push port: they all come from 127.0.0.1

  Server() {
    std::string tmpl = (fs::temp_directory_path() / "vocalon-load-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    for (auto d : {"VLManager/TempData", "VLHttpServer", "locks", "db"}) fs::create_directories(root / d);
    WriteCalls(root / "db/Records.db");
    UsersAndSettingsFile settings;
    UserData admin;
    admin.UserName = "admin";
    admin.Password = *HashPassword(kAdminPassword);
    admin.Active = true;
    settings.Users = {admin};
    settings.DatabaseMode = true;
    settings.DatabaseFolder = (root / "db").string();
    settings.StorageFolder = root.string();
    std::ofstream(root / "VLManager/data", std::ios::binary) << EncodeSettingsFile(settings, kDefaultSettingsKey);
    // Logged in before a restart: no login needed.
    std::ofstream(root / "VLManager/ondata", std::ios::binary) << std::string("\x09") + "127.0.0.1" + "\x05" + "admin";
    std::ofstream(root / "VLManager/restart") << "";

    fs::path built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/VLHttp";
    fs::copy_file(built, root / "VLHttpServer/VLHttp");
    pushes.Listen("127.0.0.1", 0);
    port = FreePort();
    setenv("VOCALON_LOCK_DIR", (root / "locks").c_str(), 1);
    setenv("VOCALON_REGISTRY", (root / "registry.ini").c_str(), 1);
    setenv("VOCALON_SERVER_ADDRESS", "127.0.0.1", 1);
    setenv("VOCALON_SERVER_PORT", std::to_string(port).c_str(), 1);
    setenv("VOCALON_PUSH_PORT", std::to_string(pushes.Port()).c_str(), 1);
    SpawnOptions options;
    options.outputFile = root / "VLHttp.out";
    process = SpawnProcess(root / "VLHttpServer/VLHttp", {}, options);
    for (int i = 0; i < 500; ++i) {
      TcpStream probe;
      if (!probe.Connect("127.0.0.1", port, std::chrono::milliseconds(100))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The first query of a database makes its period index; an empty period costs nothing else.
    Query("01.01.2000", "01.01.2000", "");
  }
  ~Server() {
    process.Terminate(std::chrono::seconds(5));
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  static void WriteCalls(const fs::path& file) {
    bench::WriteCallsTable(
        file, kDays, kRowsPerDay, [](int d) { return "202401" + std::string(d < 9 ? "0" : "") + std::to_string(1 + d); },
        [](int i) {
          char number[32];
          std::snprintf(number, sizeof number, "555%04d", i);
          return bench::BenchCall{std::to_string(100201 + i % 30), std::to_string(100 + i % 50), number};
        });
  }

  static std::string Request(const std::string& from, const std::string& to, const std::string& lines) {
    return PackField("d", 2) + PackField(from, 30) + PackField("00:00:00", 30) + PackField(to, 30) +
           PackField("23:59:59", 30) + PackField(lines.empty() ? "0" : "1", 1) + PackField(lines, 500) +
           PackField("0", 1) + PackField("", 500) + PackField("0", 1) + PackField("", 500);
  }

  // Sends the queries at once and reads their pushes to the end; the bytes of each.
  std::vector<std::size_t> Queries(int count, const std::string& from, const std::string& to,
                                   const std::string& lines) {
    const std::string request = Request(from, to, lines);
    std::vector<std::size_t> received(static_cast<std::size_t>(count), 0);
    std::vector<std::thread> readers;
    std::vector<TcpStream> asks(static_cast<std::size_t>(count));
    for (auto& ask : asks) {
      ask.Connect("127.0.0.1", port, std::chrono::seconds(5));
      ask.SendAll(request);
    }
    for (int i = 0; i < count; ++i) {
      auto push = std::make_shared<TcpStream>();
      if (pushes.Accept(*push, std::chrono::seconds(120))) break;
      readers.emplace_back([push, &received, i] {
        std::vector<char> buffer(1 << 16);
        std::size_t got = 0;
        while (!push->ReadSome(buffer.data(), buffer.size(), got)) received[static_cast<std::size_t>(i)] += got;
      });
    }
    for (auto& t : readers) t.join();
    return received;
  }

  std::size_t Query(const std::string& from, const std::string& to, const std::string& lines) {
    return Queries(1, from, to, lines).front();
  }
};

Server& Shared() {
  static Server server;
  return server;
}

std::size_t RowsOf(std::size_t bytes) {
  // "f", "y", the progress fields, "y", the count, the blocks of 100, the remainder.
  return bytes < 4 + 10 * 102 + 19000 ? 0 : (bytes - 4 - 10 * 102) / 19000 * 100;
}

// CPU time of the waited-for children (the shell and the sqlite3 tool it runs), seconds.
double ChildrenCpu() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The sqlite3 tool's run of the SELECT the server makes, its output read to the end.
double Sqlite3ToolSeconds(const fs::path& db) {
  const std::string sql =
      "SELECT CO, \"DATE\", \"TIME\", LENGTH, EXT, IEXT, NUMBER, CALLERID, COMMENT, NOTAUTODEL FROM calls"
      " WHERE \"DATE\" >= '20240101' AND \"DATE\" <= '20240110' AND (\"TIME\" >= '00:00:00' OR \"DATE\" <> "
      "'20240101') AND (\"TIME\" <= '23:59:59' OR \"DATE\" <> '20240110')"
      " ORDER BY \"DATE\" DESC, \"TIME\" DESC, rowid DESC";
  const std::string command = "sqlite3 -readonly '" + db.string() + "' '" + [&] {
    std::string quoted;
    for (char c : sql) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted;
  }() + "'";
  auto start = Clock::now();
  FILE* out = popen(command.c_str(), "r");
  std::vector<char> buffer(1 << 16);
  while (out && std::fread(buffer.data(), 1, buffer.size(), out) > 0) {
  }
  if (out) pclose(out);
  return Seconds(Clock::now() - start);
}

void BM_WholePeriodVsSqlite3Tool(benchmark::State& state) {
  Server& server = Shared();
  const pid_t pid = server.process.Pid();
  double serverSeconds = 0, toolSeconds = 0, serverCpu = 0, toolCpu = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpu(pid);
    auto start = Clock::now();
    bytes = server.Query("01.01.2024", "10.01.2024", "");
    serverSeconds += Seconds(Clock::now() - start);
    serverCpu += ProcessCpu(pid) - cpu0;
    const double children0 = ChildrenCpu();
    toolSeconds += Sqlite3ToolSeconds(server.root / "db/Records.db");
    toolCpu += ChildrenCpu() - children0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["server_ms"] = serverSeconds / n * 1000;
  state.counters["sqlite3_ms"] = toolSeconds / n * 1000;
  state.counters["ratio"] = serverSeconds / toolSeconds;
  state.counters["server_cpu_ms"] = serverCpu / n * 1000;
  state.counters["sqlite3_cpu_ms"] = toolCpu / n * 1000;
  state.counters["cpu_ratio"] = serverCpu / toolCpu;
  state.counters["rows"] = static_cast<double>(RowsOf(bytes));
}
BENCHMARK(BM_WholePeriodVsSqlite3Tool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_LineFilterCpu(benchmark::State& state) {
  Server& server = Shared();
  const pid_t pid = server.process.Pid();
  double plain = 0, filtered = 0;
  std::size_t plainBytes = 0, filteredBytes = 0;
  for (auto _ : state) {
    double c0 = ProcessCpu(pid);
    plainBytes = server.Query("01.01.2024", "10.01.2024", "");
    double c1 = ProcessCpu(pid);
    filteredBytes = server.Query("01.01.2024", "10.01.2024", kLineFilter);
    double c2 = ProcessCpu(pid);
    plain += c1 - c0;
    filtered += c2 - c1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_cpu_ms"] = plain / n * 1000;
  state.counters["filtered_cpu_ms"] = filtered / n * 1000;
  state.counters["cpu_ratio"] = filtered / plain;
  state.counters["plain_rows"] = static_cast<double>(RowsOf(plainBytes));
  state.counters["filtered_rows"] = static_cast<double>(RowsOf(filteredBytes));
}
BENCHMARK(BM_LineFilterCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_FiftyConsoles(benchmark::State& state) {
  static Server server;  // of its own: idle is a server that has served no large query yet
  const pid_t pid = server.process.Pid();
  const double idle = ResidentMb(pid);
  double peak = idle;
  std::size_t smallest = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread sampler([&] {
      while (!done) {
        peak = std::max(peak, ResidentMb(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    std::vector<std::size_t> bytes = server.Queries(kConsoles, "01.01.2024", "10.01.2024", "");
    done = true;
    sampler.join();
    smallest = *std::min_element(bytes.begin(), bytes.end());
  }
  state.counters["idle_rss_mb"] = idle;
  state.counters["peak_rss_mb"] = peak;
  state.counters["rss_above_idle_mb"] = peak - idle;
  state.counters["rows_each"] = static_cast<double>(RowsOf(smallest));
}
BENCHMARK(BM_FiftyConsoles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One login from connect to the end of its reply (the server closes the connection after
// it); nullopt when the reply is not a success.
std::optional<double> LoginSeconds(std::uint16_t port) {
  auto start = Clock::now();
  TcpStream c;
  if (c.Connect("127.0.0.1", port, std::chrono::seconds(30)) ||
      c.SendAll(EncodeLoginRequest({"admin", kAdminPassword})))
    return std::nullopt;
  std::vector<char> buffer(1 << 16);
  char first = 0;
  std::size_t got = 0;
  while (!c.ReadSome(buffer.data(), buffer.size(), got))
    if (first == 0 && got > 0) first = buffer[0];
  if (first != '1') return std::nullopt;
  return Seconds(Clock::now() - start);
}

struct LoginTimes {
  std::vector<double> ms;
  int failed = 0;
  void Run(std::uint16_t port, std::chrono::seconds during) {
    const auto end = Clock::now() + during;
    for (auto next = Clock::now(); next < end; next += std::chrono::milliseconds(250)) {
      std::this_thread::sleep_until(next);
      if (std::optional<double> s = LoginSeconds(port))
        ms.push_back(*s * 1000);
      else
        ++failed;
    }
    std::sort(ms.begin(), ms.end());
  }
  double Median() const { return ms.empty() ? 0 : ms[ms.size() / 2]; }
  double Max() const { return ms.empty() ? 0 : ms.back(); }
};

void BM_LoginUnderCrowd(benchmark::State& state) {
  static Server server;  // of its own: a login lists the console for pushes no one takes here
  for (auto _ : state) {
    LoginTimes alone, crowded;
    alone.Run(server.port, std::chrono::seconds(5));
    std::size_t reopened = 0;
    {
      test::Crowd crowd(server.port, 1000, 50);
      if (!crowd.AllOpened()) state.SkipWithError("the crowd could not open all its connections");
      crowded.Run(server.port, std::chrono::seconds(30));
      reopened = crowd.Reopened();
    }
    state.counters["alone_median_ms"] = alone.Median();
    state.counters["alone_max_ms"] = alone.Max();
    state.counters["median_ms"] = crowded.Median();
    state.counters["max_ms"] = crowded.Max();
    state.counters["logins"] = static_cast<double>(crowded.ms.size());
    state.counters["failed"] = crowded.failed + alone.failed;
    state.counters["over_1s"] = static_cast<double>(
        std::count_if(crowded.ms.begin(), crowded.ms.end(), [](double ms) { return ms > 1000; }));
    state.counters["crowd_reopened"] = static_cast<double>(reopened);
  }
}
BENCHMARK(BM_LoginUnderCrowd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
