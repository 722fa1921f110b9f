// What the tests of the digital-line engines share: a fresh install root with the shipped device
// files, a capture context on it with a manual clock and a log that keeps its lines, records in
// QB and QC, and the finished recordings of TempData with their audio.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/DeviceFileAccess.h"
#include "common/ShippedDeviceFiles.h"
#include "common/WavHeader.h"
#include "common/platform/EmulatorUsbBus.h"
#include "common/platform/PacketCapture.h"
#include "service/CaptureContext.h"
#include "service/ServiceForm.h"
#include "tests/support/DeviceRecords.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/NetFrames.h"
#include "tools/recorder-emulator/DigitalScenarioSource.h"

namespace vl::test {

namespace fs = std::filesystem;

class DigitalFixture : public ::testing::Test {
 protected:
  DigitalFixture() {
    for (auto kind : {DeviceFileKind::Qt, DeviceFileKind::Qb, DeviceFileKind::Qc, DeviceFileKind::Qms}) {
      auto bytes = ShippedDeviceFile(kind);
      root_.WriteFile("VLManager/" + std::string(LayoutOf(kind).name), std::string(bytes.begin(), bytes.end()));
    }
    fs::create_directories(root_.TempDataDir());
    context_.managerFolder = root_.ManagerDir();
    context_.serverFolder = root_.ServerDir();
    context_.serviceFolder = root_.ServiceDir();
    context_.clock = &clock_;
    context_.log = [this](std::string_view who, std::string_view message) {
      std::lock_guard lock(logMutex_);
      log_.push_back(std::string(who) + " - " + std::string(message));
    };
  }

  fs::path QbFile() const { return root_.ManagerDir() / "QB"; }

  // A QB record for serial: idle pattern and line names ("" leaves a line unnamed).
  void QbRecord(std::size_t r, const std::string& serial, std::uint8_t msk1, std::uint8_t msk2,
                std::vector<std::string> names) {
    names.resize(30);
    WriteQbRecord(root_.ManagerDir(), r, serial, msk1, msk2, names);
  }
  void NameQbLine(std::size_t r, std::size_t line, const std::string& name) {
    test::NameQbLine(root_.ManagerDir(), r, line, name);
  }
  void QcRecord(std::size_t r, const std::string& serial) {
    ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / "QC", DeviceFileKind::Qc, r, kSerialOffset,
                                 EncodeSerialField(serial)));
  }
  std::uint8_t RecordByte(DeviceFileKind kind, std::size_t r, std::size_t offset) {
    return test::RecordByte(root_.ManagerDir(), kind, r, offset);
  }
  void SetRecordByte(DeviceFileKind kind, std::size_t r, std::size_t offset, char value) {
    ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / LayoutOf(kind).name, kind, r, offset, std::string_view(&value, 1)));
  }

  // TempData files whose names start with the mark and end with the line field + ".wav".
  std::vector<fs::path> Recordings(char mark, const std::string& lineField = "") const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(root_.TempDataDir())) {
      std::string name = e.path().filename().string();
      const bool line = lineField.empty() || name.ends_with(" - " + lineField + ".wav");
      if (name[0] == mark && name.ends_with(".wav") && line) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // The audio of a recording whose header states exactly what it holds.
  static std::vector<std::uint8_t> Audio(const fs::path& file) {
    std::string s = ReadAll(file);
    std::vector<std::uint8_t> bytes(s.begin(), s.end());
    auto header = ParseRecordingHeader(bytes);
    EXPECT_TRUE(header) << file;
    if (!header) return {};
    EXPECT_EQ(header->format.formatTag, 6) << file;
    EXPECT_EQ(header->format.channels, 2) << file;
    EXPECT_EQ(header->dataSize + header->headerSize, bytes.size()) << file;
    EXPECT_EQ(header->riffSize + 8, bytes.size()) << file;
    return {bytes.begin() + static_cast<std::ptrdiff_t>(header->headerSize), bytes.end()};
  }

  std::size_t LogCount(std::string_view text) {
    std::lock_guard lock(logMutex_);
    return static_cast<std::size_t>(
        std::count_if(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }

  InstallRoot root_;
  ManualClock clock_;
  CaptureContext context_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

// The service's main form in the fixture's root, on an emulator bus there and the fixture's
// manual clock, started without VLManager and VLHttp.
class FormFixture : public DigitalFixture {
 protected:
  void StartForm() {
    // The capture reads an empty file unless a test gives it frames: never this machine's network.
    if (!getenv(kPcapFilesVariable)) {
      WriteCaptureFile(root_.Path() / "empty.pcap", {});
      setenv(kPcapFilesVariable, (root_.Path() / "empty.pcap").c_str(), 1);
      ownCapture_ = true;
    }
    root_.WriteFile("VLManager/setreset", "");
    fs::create_directories(root_.ServiceDir());
    bus_ = root_.Path() / "bus";
    ServiceOptions options;
    options.serviceFolder = root_.ServiceDir();
    options.clock = &clock_;
    options.bus = std::make_unique<EmulatorUsbBus>(bus_);
    form_ = std::make_unique<TForm1>(std::move(options));
    form_->InitService();
  }
  void TearDown() override {
    form_.reset();
    if (ownCapture_) unsetenv(kPcapFilesVariable);
  }

  bool ownCapture_ = false;
  fs::path bus_;
  std::unique_ptr<TForm1> form_;
};

// The generator of a scenario, for recomputing what a line sent.
inline std::unique_ptr<emu::DigitalStreamGenerator> Generator(emu::DigitalFraming framing, const std::string& scenario) {
  std::string error;
  auto g = emu::MakeDigitalGenerator(framing, scenario, error);
  EXPECT_TRUE(g) << error;
  return g;
}

// Where needle lies in haystack as one contiguous run; npos when it does not.
inline std::size_t FindRun(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
  return it == haystack.end() ? std::string::npos : static_cast<std::size_t>(it - haystack.begin());
}

}  // namespace vl::test
