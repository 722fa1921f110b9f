// The fixture of the end-to-end tests of the digital-line recorders: the emulator plays QB, QBX,
// QC and QCX recorders from scenarios and the real VLService records them. A twin generator of
// each scenario tells what was sent.
#pragma once

#include "tests/ServiceFixture.h"
#include "tests/support/DeviceRecords.h"
#include "tools/recorder-emulator/DigitalScenarioSource.h"

namespace vl::test {

using emu::DigitalFraming;
using emu::DigitalStreamGenerator;

inline constexpr const char* kQb = "KORVID_QB100007";
inline constexpr const char* kQbx = "KORVID_QB1X0001";
inline constexpr const char* kQc = "KORVID_QC100001";
inline constexpr const char* kQcx = "KORVID_QC1X0001";

class Digital : public Service {
 protected:
  // Attaches a recorder that plays the scenario (and answers configuration commands, when it takes
  // them) and returns its twin generator.
  DigitalStreamGenerator& Play(const std::string& serial, const std::string& scenario, bool realTime,
                               bool unplugAtEnd = false) {
    std::string error;
    auto source = emu::DigitalScenarioSource::Create(serial, scenario, realTime, error);
    EXPECT_TRUE(source) << error;
    twins_.push_back(emu::MakeDigitalGenerator(*emu::DigitalFramingOf(serial), scenario, error));
    Attach(serial, std::move(source), {.unplugAtEnd = unplugAtEnd});
    last_ = devices_.back().get();
    return *twins_.back();
  }
  // The emulated recorder that Play attached last.
  emu::EmulatedDevice& Device() { return *last_; }

  fs::path QbFile() { return root_.ManagerDir() / "QB"; }
  void QbRecord(std::size_t r, const std::string& serial, std::uint8_t msk1, std::uint8_t msk2,
                const std::vector<std::string>& names) {
    WriteQbRecord(root_.ManagerDir(), r, serial, msk1, msk2, names);
  }
  void NameQbLine(std::size_t r, std::size_t k, const std::string& name) {
    test::NameQbLine(root_.ManagerDir(), r, k, name);
  }
  std::uint8_t RecordByte(DeviceFileKind kind, std::size_t r, std::size_t offset) {
    return test::RecordByte(root_.ManagerDir(), kind, r, offset);
  }
  // The single recording of a line with the mark, once there is exactly one.
  fs::path One(const std::string& glob, std::chrono::milliseconds timeout = 20s) {
    std::vector<fs::path> files;
    EXPECT_TRUE(WaitUntil([&] { return (files = Files(root_.TempDataDir(), glob)).size() == 1; }, timeout)) << glob;
    return files.size() == 1 ? files[0] : fs::path();
  }

  std::vector<std::unique_ptr<DigitalStreamGenerator>> twins_;
  emu::EmulatedDevice* last_ = nullptr;
};

}  // namespace vl::test
