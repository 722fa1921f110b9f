// The fixture of the VLService end-to-end tests: a temporary install root with the real
// program, stand-ins for VLManager and VLHttp, shipped device files and the emulator bus.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "common/DeviceFile.h"
#include "common/DeviceFileAccess.h"
#include "common/Names.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/ShippedDeviceFiles.h"
#include "common/WavHeader.h"
#include "common/platform/PacketCapture.h"
#include "common/platform/Process.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/NetFrames.h"
#include "tests/support/QtFrames.h"
#include "tests/support/RoadTools.h"
#include "tools/recorder-emulator/EmulatedDevice.h"
#include "tools/recorder-emulator/PatternSource.h"

namespace vl::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* kQt1 = "KORVID_QT101603";
inline constexpr const char* kQt2 = "KORVID_QT101604";

// '*' any run of characters, '#' one digit, anything else itself.
inline bool GlobMatch(std::string_view name, std::string_view glob) {
  if (glob.empty()) return name.empty();
  if (glob[0] == '*') {
    for (std::size_t skip = 0; skip <= name.size(); ++skip)
      if (GlobMatch(name.substr(skip), glob.substr(1))) return true;
    return false;
  }
  if (name.empty()) return false;
  bool same = glob[0] == '#' ? (name[0] >= '0' && name[0] <= '9') : name[0] == glob[0];
  return same && GlobMatch(name.substr(1), glob.substr(1));
}

// The files of a folder whose names match the glob, sorted.
inline std::vector<fs::path> Files(const fs::path& folder, const std::string& pattern) {
  std::vector<fs::path> out;

  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (GlobMatch(e.path().filename().string(), pattern)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::uint8_t> Bytes(const fs::path& file) {
  std::string s = ReadAll(file);
  return {s.begin(), s.end()};
}

// The header describes exactly what the file holds; returns the audio. QT files are PCM (1), the
// digital lines' A-law (6).
inline std::vector<std::uint8_t> ValidAudio(const fs::path& file, std::uint16_t formatTag = 1) {
  auto bytes = Bytes(file);
  auto header = ParseRecordingHeader(bytes);
  EXPECT_TRUE(header) << file;
  if (!header) return {};
  EXPECT_EQ(header->format.formatTag, formatTag);
  EXPECT_EQ(header->dataSize + header->headerSize, bytes.size()) << file;
  EXPECT_EQ(header->riffSize + 8, bytes.size()) << file;
  return {bytes.begin() + static_cast<std::ptrdiff_t>(header->headerSize), bytes.end()};
}

class Service : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = root_ / "bus";
    fs::create_directories(bus_);
    setenv("VOCALON_USB_EMULATOR", bus_.c_str(), 1);
    // The service's capture reads an empty file unless a test gives it frames.
    WriteCaptureFile(root_ / "empty.pcap", {});
    setenv(kPcapFilesVariable, (root_ / "empty.pcap").c_str(), 1);
    exe_ = root_.InstallProgram("VLService", "VLService");
    // Stand-ins for the programs the service starts: they note their pid and wait.
    InstallSleeper("VLManager/VLManager");
    InstallSleeper("VLHttpServer/VLHttp");
    for (auto kind : {DeviceFileKind::Qt, DeviceFileKind::Qb, DeviceFileKind::Qc, DeviceFileKind::Qms}) {
      auto bytes = ShippedDeviceFile(kind);
      root_.WriteFile("VLManager/" + std::string(LayoutOf(kind).name), std::string(bytes.begin(), bytes.end()));
    }
  }

  void TearDown() override {
    if (service_.Valid()) service_.Terminate(10s);
    unsetenv(kPcapFilesVariable);
    for (const char* p : {"VLManager/VLManager.pid", "VLManager/VLHttp.pid"}) {
      std::string pid = root_.ReadFile(p);
      if (!pid.empty()) TerminateProcess(static_cast<pid_t>(std::stol(pid)), 1s);
    }
  }

  void InstallSleeper(const std::string& rel) {
    std::string name = fs::path(rel).filename().string();
    root_.WriteFile(rel, "#!/bin/sh\necho $$ > \"" + (root_.ManagerDir() / (name + ".pid")).string() +
                             "\"\nexec sleep 600\n");
    fs::permissions(root_ / rel, fs::perms::owner_all);
  }

  // A device known from an earlier run: its QT record with the given line names.
  void KnownQtDevice(std::size_t record, const std::string& serial, std::array<const char*, 4> names) {
    fs::path file = root_.ManagerDir() / "QT";
    ASSERT_TRUE(WriteDeviceField(file, DeviceFileKind::Qt, record, kSerialOffset, EncodeSerialField(serial)));
    for (std::size_t k = 0; k < 4; ++k)
      ASSERT_TRUE(WriteDeviceField(file, DeviceFileKind::Qt, record, *LineNameOffset(DeviceFileKind::Qt, k),
                                   EncodeLineNameField(names[k])));
  }

  void SyncMode(std::int32_t mode) {
    // No users, empty storage folder, minimum call length, then the mode.
    std::string bytes(16, '\0');
    std::memcpy(&bytes[12], &mode, 4);
    root_.WriteFile("VLManager/data", bytes);
  }

  emu::EmulatedDevice& Attach(const std::string& serial, std::vector<std::uint8_t> stream,
                              emu::DeviceOptions options = {}) {
    std::uint64_t size = stream.size();
    return Attach(serial, std::make_unique<emu::PatternSource>(std::move(stream), size), options);
  }

  emu::EmulatedDevice& Attach(const std::string& serial, std::unique_ptr<emu::StreamSource> source,
                              emu::DeviceOptions options = {}) {
    devices_.push_back(std::make_unique<emu::EmulatedDevice>(bus_, serial, std::move(source), options));
    std::string error;
    EXPECT_TRUE(devices_.back()->Attach(error)) << error;
    return *devices_.back();
  }

  void Start() {
    std::error_code ec;
    service_ = SpawnProcess(exe_, {}, {}, &ec);
    ASSERT_TRUE(service_.Valid()) << ec.message();
  }

  // Starts the service with the real VLHttp in place of its stand-in, on free loopback ports,
  // with one user, "Administrator" without password. Returns the request and push ports once
  // VLHttp listens, else zeros.
  std::pair<std::uint16_t, std::uint16_t> StartWithServer() {
    root_.InstallProgram("VLHttp", "VLHttpServer");
    UsersAndSettingsFile users;
    UserData admin;
    admin.UserName = "Administrator";
    admin.Active = true;
    users.Users.push_back(admin);
    root_.WriteFile("VLManager/data", EncodeSettingsFile(users, kDefaultSettingsKey));
    EXPECT_EQ(RunTool("MakeLanguageDb", {(root_.ManagerDir() / names::kLanguageDb).string()}), 0);
    const std::uint16_t port = FreePort("127.0.0.1"), pushPort = FreePort("127.0.0.2");
    const std::pair<const char*, std::string> env[] = {{"VOCALON_SERVER_PORT", std::to_string(port)},
                                                       {"VOCALON_PUSH_PORT", std::to_string(pushPort)},
                                                       {"VOCALON_SERVER_ADDRESS", "127.0.0.1"}};
    for (const auto& [k, v] : env) setenv(k, v.c_str(), 1);
    Start();
    for (const auto& [k, v] : env) unsetenv(k);
    if (!WaitUntil([&] { return ServerOfRootListens(root_, port); }, 30s)) return {0, 0};
    return {port, pushPort};
  }

  // SIGTERM and the service's own stop sequence; returns its exit status.
  std::optional<int> Stop() {
    service_.Signal(SIGTERM);
    EXPECT_TRUE(service_.Wait(30s));
    return service_.ExitStatus();
  }

  std::optional<DeviceRecordView> QtRecord(std::size_t r, std::vector<std::uint8_t>& holder) {
    auto bytes = ReadDeviceRecord(root_.ManagerDir() / "QT", DeviceFileKind::Qt, r);
    if (!bytes) return std::nullopt;
    holder = *bytes;
    return DeviceRecordView::Make(DeviceFileKind::Qt, holder);
  }

  bool Online(std::size_t r, const std::string& serial) {
    std::vector<std::uint8_t> holder;
    auto rec = QtRecord(r, holder);
    return rec && rec->Serial() == serial && rec->Online() && rec->QualityPercent() == 100;
  }

  std::string Log() { return root_.ReadFile("VLManager/VLService.log"); }

  InstallRoot root_;
  fs::path bus_, exe_;
  ProcessHandle service_;
  std::vector<std::unique_ptr<emu::EmulatedDevice>> devices_;
};

}  // namespace vl::test
