// The record query through the whole server: a console asks for 100,000 of the 1,000,000
// rows of `calls` and the time runs from the request to the last byte of the directed push.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/CallsTable.h"
#include "common/ConsoleField.h"
#include "common/SettingsFile.h"
#include "common/platform/Socket.h"
#include "server/ServerProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace vl;

constexpr int kDays = 100;
constexpr int kRowsPerDay = 10000;  // 1,000,000 rows; ten days hold 100,000

struct Setup {
  fs::path root;
  std::unique_ptr<server::ServerProgram> program;
  TcpListener console;
  std::uint16_t port = 0;

  Setup() {
    root = fs::temp_directory_path() / ("vlbench." + std::to_string(::getpid()));
    fs::create_directories(root / "VLManager/TempData");
    fs::create_directories(root / "VLHttpServer");
    fs::create_directories(root / "db");
    setenv("VOCALON_LOCK_DIR", (root / "locks").c_str(), 1);
    setenv("VOCALON_REGISTRY", (root / "registry.ini").c_str(), 1);
    bench::WriteCallsTable(
        root / "db/Records.db", kDays, kRowsPerDay,
        [](int d) {
          char date[32];
          std::snprintf(date, sizeof date, "2024%02d%02d", 1 + d / 28, 1 + d % 28);
          return std::string(date);
        },
        [](int i) {
          return bench::BenchCall{"Line " + std::to_string(i % 30), std::to_string(100 + i % 50), "5551234"};
        });

    UsersAndSettingsFile settings;
    UserData admin;
    admin.UserName = "admin";
    settings.Users = {admin};
    settings.DatabaseMode = true;
    settings.DatabaseFolder = (root / "db").string();
    settings.StorageFolder = root.string();
    std::ofstream(root / "VLManager/data", std::ios::binary) << EncodeSettingsFile(settings, kDefaultSettingsKey);
    std::ofstream(root / "VLManager/ondata", std::ios::binary) << std::string("\x09") + "127.0.0.1" + "\x05" + "admin";
    std::ofstream(root / "VLManager/restart") << "";

    console.Listen("127.0.0.1", 0);
    server::ServerOptions options;
    options.bindAddress = "127.0.0.1";
    options.requestPort = 0;
    options.pushPort = console.Port();
    program = std::make_unique<server::ServerProgram>(root.string() + "/", options);
    program->Start();
    port = program->Port();
  }
  ~Setup() {
    program->Stop();
    program.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_QueryHundredThousandOfAMillionRows(benchmark::State& state) {
  static Setup setup;
  const std::string request = PackField("d", 2) + PackField("01.01.2024", 30) + PackField("00:00:00", 30) +
                              PackField("10.01.2024", 30) + PackField("23:59:59", 30) + PackField("0", 1) +
                              PackField("", 500) + PackField("0", 1) + PackField("", 500) + PackField("0", 1) +
                              PackField("", 500);
  std::size_t received = 0;
  auto once = [&] {
    TcpStream ask;
    ask.Connect("127.0.0.1", setup.port, std::chrono::seconds(5));
    ask.SendAll(request);
    TcpStream push;
    setup.console.Accept(push, std::chrono::seconds(30));
    std::vector<char> buffer(1 << 20);
    received = 0;
    std::size_t got = 0;
    while (!push.ReadSome(buffer.data(), buffer.size(), got)) received += got;
  };
  static bool warm = false;
  if (!warm) once();  // the first query of a database without the period index makes it
  warm = true;
  for (auto _ : state) once();
  state.counters["bytes"] = static_cast<double>(received);
  state.counters["rows"] = static_cast<double>((received - 4 - 100 * 10 - 30) / 19000 * 100);
}
BENCHMARK(BM_QueryHundredThousandOfAMillionRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
