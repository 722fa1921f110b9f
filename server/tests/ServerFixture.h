// A fixture install root for the server's tests: users and settings, SQL Server settings,
// the language table, device files with configuration and line message files, registry
// values; and the real VLHttp started from it on free loopback ports.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "common/Password.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/SqlServerIni.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "common/platform/ServiceControl.h"
#include "server/LanguageDb.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/PortOwner.h"
#include "tests/support/TestConsole.h"

namespace vl::test {

// A port free on the given loopback address now (the kernel does not hand it out again soon).
inline std::uint16_t FreePort(const char* address = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address, &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// A device file of `count` records of `size` bytes, all blanks (free).
inline std::string BlankDeviceFile(std::size_t size, std::size_t count) {
  return std::string(size * count, ' ');
}

inline void Put(std::string& file, std::size_t at, std::string_view bytes) {
  file.replace(at, bytes.size(), bytes);
}

inline std::string Padded(std::string_view text, std::size_t width) {
  std::string s(text);
  s.resize(width, ' ');
  return s;
}

struct FixtureRoot {
  InstallRoot root;
  std::string adminPassword = "s3cret";
  std::string operPassword = "op1";

  FixtureRoot() {
    UsersAndSettingsFile file;
    auto user = [](std::string name, std::string password, bool active, bool listen, bool change,
                   bool del, std::string lines, std::string description) {
      UserData u;
      u.UserName = std::move(name);
      u.Password = password.empty() ? "" : HashPassword(password).value();
      u.Active = active;
      u.OnlineListening = listen;
      u.ChangeSettings = change;
      u.DeleteRecords = del;
      u.AllowedLines = std::move(lines);
      u.Description = std::move(description);
      return u;
    };
    file.Users.push_back(user("Administrator", adminPassword, true, false, false, false, "", "main"));
    file.Users.push_back(user("oper", operPassword, true, false, false, false, "101;102", "\xCE\xEF\xE5\xF0\xE0\xF2\xEE\xF0"));
    file.Users.push_back(user("asleep", "zz", false, true, true, true, "", ""));
    UserData legacy;  // an older file's clear password
    legacy.UserName = "legacy";
    legacy.Password = "plain";
    legacy.Active = true;
    legacy.ChangeSettings = true;
    file.Users.push_back(legacy);
    file.StorageFolder = "/srv/records";
    file.MinCallSeconds = 5;
    file.SyncMode = 2;
    file.WinTariffFolder = "/srv/wt";
    file.RecordFilterMode = 1;
    file.ExceptNumbers = "100-105";
    file.OnlyNumbers = "200;201";
    file.QtFileFormat = WaveFormat{0x11, 1, 8000, 4055, 256, 4, {0x02, 0x00, 0xF9, 0x01}};
    file.KeepDays = 30;
    file.FolderLimitPercent = 90;
    file.SeparateTransferFiles = true;
    file.HiddenExtensions = "555";
    file.CtiLogging = true;
    file.DatabaseMode = true;
    file.DatabaseFolder = "/srv/db";
    root.WriteFile("VLManager/data", EncodeSettingsFile(file, kDefaultSettingsKey));

    SqlServerSettings sql{"db.example\\SQL", false, "sa", "dbsecret"};
    EXPECT_TRUE(SaveSqlServerIni((root.ManagerDir() / "sql server.ini").string(), sql));
    EXPECT_EQ(server::CreateLanguageDb((root.ManagerDir() / "Language.db").string()), "");

    Registry registry(root.RegistryFile());
    registry.SetDword("SOFTWARE\\Vocalon4\\VLService", "startwithconsole", 1);  // no `trey`
    auto control = MakeSupervisorServiceControl(root / "run");
    control->Create(root.ServiceDir() / "VLService", ServiceStartType::Automatic);

    WriteDevices();
  }

  void WriteDevices() {
    // QB: record 1 a QBX, online, both masks 0, sync state '+', trunk lines.
    std::string qb = BlankDeviceFile(2001, 5);
    std::size_t r = 2001;
    Put(qb, r + 3, "+");
    Put(qb, r + 5, "KORVID_QB1X0001");
    Put(qb, r + 21, std::string(1, '\0'));
    Put(qb, r + 23, std::string(1, '\0'));
    Put(qb, r + 25, "+");
    Put(qb, r + 82, "-");
    for (int k = 0; k < 30; ++k) Put(qb, r + 27 + 19 * k, Padded("QB line " + std::to_string(k + 1), 16));
    root.WriteFile("VLManager/QB", qb);
    // DeviceConfig of the QBX: MAC, IP, receiver, ports 5000 and unset, mode 2, marker 7.
    std::string config("\x02\x1A\x2B\x3C\x4D\x5E\xC0\xA8\x01\x0A\x00\x11\x22\x33\x44\x55\x0A\x00\x00\x01"
                       "\x00\x00\x13\x88\xFF\xFF\x02\x07\x00\x00\x00\x00", 32);
    root.WriteFile("VLManager/KORVID_QB1X0001", config);

    // QC: record 0 offline plain QC.
    std::string qc = BlankDeviceFile(501, 25);
    Put(qc, 3, "-");
    Put(qc, 5, "KORVID_QC000002");
    Put(qc, 98, "-");
    for (int k = 0; k < 8; ++k) Put(qc, 23 + 19 * k, Padded("QC " + std::to_string(k), 16));
    root.WriteFile("VLManager/QC", qc);

    // QT: record 2 a QT4 with line 1 marked '+', extensions; record 4 a plain QT.
    std::string qt = BlankDeviceFile(501, 25);
    r = 2 * 501;
    Put(qt, r + 3, "+");
    Put(qt, r + 5, "KORVID_QT401603");
    Put(qt, r + 98, "+");
    for (int k = 0; k < 4; ++k) {
      Put(qt, r + 21 + 19 * k, k == 0 ? "+" : "-");
      Put(qt, r + 23 + 19 * k, Padded("Office " + std::to_string(k + 1), 16));
    }
    r = 4 * 501;
    Put(qt, r + 3, "+");
    Put(qt, r + 5, "KORVID_QT101604");
    Put(qt, r + 98, "-");
    root.WriteFile("VLManager/QT", qt);
    std::string message("\x09\x00\x00\x00hello.wav\x1E", 14);
    root.WriteFile("VLManager/KORVID_QT401603Line6", message);

    // QMS: record 0 a QMS reached over the network (mode 2), record 3 a Q7Y without file.
    std::string qms = BlankDeviceFile(1026, 5);
    Put(qms, 3, "+");
    Put(qms, 5, "KORVID_QM000001");
    Put(qms, 3 * 1026 + 3, "-");
    Put(qms, 3 * 1026 + 5, "KORVID_Q7YK0001");
    root.WriteFile("VLManager/QMS", qms);
    std::string block(46, '\0');
    block[20] = 2;
    block[23] = '\xFF';
    block[24] = '\xFF';
    block[29] = 0x13;
    block[30] = '\x88';
    block[45] = 17;
    root.WriteFile("VLManager/KORVID_QM000001", block);
  }
};

// The real VLHttp of a fixture root, on free ports, with short time-outs.
class RunningServer {
 public:
  explicit RunningServer(FixtureRoot& fixture, std::map<std::string, std::string> env = {}) {
    const auto program = fixture.root.InstallProgram("VLHttp", "VLHttpServer");
    const auto ours = std::filesystem::weakly_canonical(program);
    // A test beside this one may have been handed the same free port: then its server
    // answers our probe while ours cannot listen. Ready only once our own program listens;
    // else again on other ports.
    for (int attempt = 0; attempt < 5 && !ready; ++attempt) {
      if (attempt > 0) process.Terminate(std::chrono::milliseconds(3000));
      Spawn(fixture, program, env);
      for (int i = 0; i < 500 && !ready && process.Running(); ++i) {
        TestConsole probe("127.0.0.1", port, pushPort);
        if (probe.Probe()) {
          if (ListeningProgram(port) == ours) ready = true;
          else break;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    }
  }
  ~RunningServer() { process.Terminate(std::chrono::milliseconds(3000)); }

  std::uint16_t port = 0;
  std::uint16_t pushPort = 0;
  bool ready = false;
  ProcessHandle process;

 private:
  void Spawn(FixtureRoot& fixture, const std::filesystem::path& program, const std::map<std::string, std::string>& env) {
    port = FreePort();
    pushPort = FreePort("127.0.0.2");
    std::map<std::string, std::string> all = {
        {"VOCALON_SERVER_PORT", std::to_string(port)},
        {"VOCALON_PUSH_PORT", std::to_string(pushPort)},
        {"VOCALON_SERVER_ADDRESS", "127.0.0.1"},
        {"VOCALON_SERVICE_BACKEND", "supervisor"},
        {"VOCALON_SERVICE_DIR", (fixture.root / "run").string()},
        {"VOCALON_FIRST_FIELD_TIMEOUT_MS", "2000"},
        {"VOCALON_READ_TIMEOUT_MS", "2000"},
        {"VOCALON_PUSH_CONNECT_TIMEOUT_MS", "500"},
        {"VOCALON_PUSH_ACK_TIMEOUT_MS", "500"},
    };
    for (auto& [k, v] : env) all[k] = v;
    for (auto& [k, v] : all) setenv(k.c_str(), v.c_str(), 1);
    process = SpawnProcess(program);
    for (auto& [k, v] : all) unsetenv(k.c_str());
  }
};

}  // namespace vl::test
