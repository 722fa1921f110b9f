// The emulator program's QT scenarios: the scenario branch, caller-ID clips and real-time sending.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/InstallRoot.h"
#include "tools/recorder-emulator/QtScenarioSource.h"
#include "tools/recorder-emulator/Scenario.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl::emu {
namespace {

TEST(QtScenarioSource, QtSerialsGetTheQtGeneratorOthersAreRefused) {
  test::InstallRoot root;
  root.WriteFile("call.txt", "0 1 on\n100 1 clip mdmf:5551234567\n1000 1 off\n1500 - unplug\n");
  root.WriteFile("bad.txt", "0 1 on\n100 1 clip nothing\n");
  std::string error;
  EXPECT_TRUE(LoadScenario("KORVID_QT101603", root / "call.txt", error)) << error;
  EXPECT_FALSE(LoadScenario("KORVID_QT401603", root / "call.txt", error));
  EXPECT_FALSE(LoadScenario("KORVID_QB100007", root / "call.txt", error));
  EXPECT_FALSE(LoadScenario("KORVID_QT101603", root / "bad.txt", error));
  EXPECT_NE(error.find("nothing"), std::string::npos) << error;
  EXPECT_FALSE(LoadScenario("KORVID_QT101603", root / "missing.txt", error));
}

TEST(QtScenarioSource, SendsFramesAsTheirTimeComes) {
  std::string error;
  auto source = QtScenarioSource::Create("0 1 on\n", error);
  ASSERT_TRUE(source) << error;
  // 2 + 256 bytes a frame with one line active; frame k is due 32 ms x (k + 1) after the first
  // read. The bounds follow the time that really passed, which a busy machine stretches.
  constexpr std::size_t kFrame = 258;
  auto due = [](std::chrono::steady_clock::duration passed) {
    return static_cast<std::size_t>(passed / 32ms) * kFrame;
  };
  const auto before = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> out;
  source->Produce(1 << 20, out);
  const auto started = std::chrono::steady_clock::now();  // device time began in between
  EXPECT_LE(out.size(), due(started - before));
  std::this_thread::sleep_for(200ms);
  const auto asked = std::chrono::steady_clock::now();
  source->Produce(1 << 20, out);
  EXPECT_GE(out.size(), due(asked - started));
  EXPECT_LE(out.size(), due(std::chrono::steady_clock::now() - before));
  ASSERT_GE(out.size(), 6u * kFrame);
  EXPECT_EQ(out[0], 0xFE);
  EXPECT_EQ(out[1], 0x01);
}

TEST(QtScenarioSource, CallerIdClipsAreMadeFromTheirNames) {
  std::string error;
  auto scenario = ParseQtScenario("0 1 clip mdmf:123\n0 2 clip sdmf:456\n0 3 clip dtmf:78\n0 4 clip dtmf:7x\n", error);
  ASSERT_TRUE(scenario) << error;
  QtStreamGenerator::Clips clips;
  EXPECT_FALSE(MakeCallerIdClips(*scenario, clips, error));  // 'x' is no DTMF key
  ASSERT_TRUE(clips.contains("mdmf:123"));
  ASSERT_TRUE(clips.contains("sdmf:456"));
  // DTMF: two keys of 80 ms and their pauses.
  EXPECT_EQ(clips.at("dtmf:78").size(), 4u * 640);
}

}  // namespace
}  // namespace vl::emu
