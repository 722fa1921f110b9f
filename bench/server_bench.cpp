// VLHttp in process on loopback: probe requests per second from 32 concurrent consoles, and
// the time of a whole login reply with every device record in use.
//   build with -DVOCALON_BENCH=ON; run benchbin/server_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/Password.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/platform/ServiceControl.h"
#include "server/LanguageDb.h"
#include "server/LoginReply.h"
#include "server/ServerProgram.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string Serial(const char* family, int n) {
  char text[16];
  std::snprintf(text, sizeof text, "KORVID_%s%0*d", family, static_cast<int>(8 - std::strlen(family)), n);
  return text;
}

// Every record of every device file in use, each configurable device with its files.
void WriteDevices(const fs::path& m) {
  struct File {
    const char* name;
    std::size_t size, count, slots, first;
    const char* family;  // serial prefix after "KORVID_"
  } files[] = {{"QT", 501, 25, 4, 23, "QT4"}, {"QB", 2001, 5, 30, 27, "QB1X"},
               {"QC", 501, 25, 8, 23, "QC1X"}, {"QMS", 1026, 5, 40, 23, "QM"}};
  for (const auto& f : files) {
    std::string bytes(f.size * f.count, ' ');
    for (std::size_t r = 0; r < f.count; ++r) {
      std::size_t at = r * f.size;
      std::string serial = Serial(f.family, static_cast<int>(r));
      bytes.replace(at + 3, 1, "+");
      bytes.replace(at + 5, 15, serial);
      for (std::size_t k = 0; k < f.slots; ++k) {
        std::string name = "Line " + std::to_string(k);
        bytes.replace(at + f.first + 19 * k, name.size(), name);
      }
      Write(m / serial, std::string(46, '\x01'));
      if (f.name == std::string("QT"))
        for (int n = 1; n <= 8; ++n)
          Write(m / (serial + "Line" + std::to_string(n)), std::string("\x09\0\0\0hello.wav\x1E", 14));
    }
    Write(m / f.name, bytes);
  }
}

struct Fixture {
  fs::path root;
  std::unique_ptr<vl::server::ServerProgram> program;

  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "vocalon-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    for (auto d : {"VLManager", "VLHttpServer", "locks", "run"}) fs::create_directories(root / d);
    setenv("VOCALON_LOCK_DIR", (root / "locks").c_str(), 1);
    setenv("VOCALON_REGISTRY", (root / "registry.ini").c_str(), 1);
    setenv("VOCALON_SERVICE_BACKEND", "supervisor", 1);
    setenv("VOCALON_SERVICE_DIR", (root / "run").c_str(), 1);
    vl::UsersAndSettingsFile file;
    vl::UserData admin;
    admin.UserName = "Administrator";
    admin.Password = *vl::HashPassword("s3cret");
    admin.Active = true;
    file.Users.push_back(admin);
    Write(root / "VLManager" / "data", vl::EncodeSettingsFile(file, vl::kDefaultSettingsKey));
    vl::server::CreateLanguageDb((root / "VLManager" / "Language.db").string());
    WriteDevices(root / "VLManager");
    vl::server::ServerOptions options;
    options.requestPort = 0;
    options.bindAddress = "127.0.0.1";
    options.maxConnections = 1024;
    program = std::make_unique<vl::server::ServerProgram>(root.string(), options);
    program->Start();
  }
  ~Fixture() {
    program.reset();
    fs::remove_all(root);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

int Connect(const std::string& local, std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in l{}, r{};
  l.sin_family = r.sin_family = AF_INET;
  inet_pton(AF_INET, local.c_str(), &l.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &r.sin_addr);
  r.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&l), sizeof l) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&r), sizeof r) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool ReadN(int fd, char* out, std::size_t n) {
  while (n > 0) {
    ssize_t r = recv(fd, out, n, 0);
    if (r <= 0) return false;
    out += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

std::string Field(std::string text, std::size_t width) {
  text.resize(width, '\0');
  return text;
}

void BM_Probe(benchmark::State& state) {
  std::uint16_t port = Shared().program->Port();
  std::string local = "127.0.1." + std::to_string(state.thread_index() + 1);
  std::string first = Field("w", 2) + Field("probe", 30), second = Field("again", 20);
  char answer[10];
  for (auto _ : state) {
    int fd = Connect(local, port);
    bool ok = fd >= 0 && send(fd, first.data(), first.size(), MSG_NOSIGNAL) > 0 && ReadN(fd, answer, 10) &&
              send(fd, second.data(), second.size(), MSG_NOSIGNAL) > 0 && ReadN(fd, answer, 10);
    if (fd >= 0) close(fd);
    if (!ok) state.SkipWithError("probe failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Probe)->Threads(32)->UseRealTime()->MinTime(2.0);

void BM_LoginReply(benchmark::State& state) {
  std::uint16_t port = Shared().program->Port();
  std::string request = Field("a", 2) + Field("Administrator", 100) + Field("s3cret", 100);
  std::vector<char> buffer(1 << 16);
  std::size_t bytes = 0;
  for (auto _ : state) {
    int fd = Connect("127.0.0.2", port);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    bytes = 0;
    for (ssize_t r; (r = recv(fd, buffer.data(), buffer.size(), 0)) > 0;) bytes += static_cast<std::size_t>(r);
    close(fd);
    if (bytes < 1000) state.SkipWithError("login refused");
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LoginReply)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of a login: the reply built from the device files and the form's state, and the
// check of the password against its stored yescrypt hash.
void BM_LoginReplyBuild(benchmark::State& state) {
  auto& form = Shared().program->Form();
  vl::server::LoginSnapshot snapshot;
  snapshot.Settings = form.Settings;
  snapshot.LanguageNames = form.LanguageNames;
  snapshot.AllLanguageTexts = form.AllLanguageTexts;
  std::size_t lines = 0;
  for (auto _ : state) {
    auto devices = vl::server::ReadDeviceInventory(form.ManagerFolder);
    lines = devices.Lines.size();
    benchmark::DoNotOptimize(vl::server::EncodeLoginReply(snapshot, devices));
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LoginReplyBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifyPassword(benchmark::State& state) {
  std::string hash = *vl::HashPassword("s3cret");
  for (auto _ : state) benchmark::DoNotOptimize(vl::VerifyPassword(hash, "s3cret"));
}
BENCHMARK(BM_VerifyPassword)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServiceQuery(benchmark::State& state) {
  auto root = Shared().root;
  for (auto _ : state) {
    auto control = vl::MakeServiceControl(root);
    benchmark::DoNotOptimize(control->QueryConfig());
  }
}
BENCHMARK(BM_ServiceQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
