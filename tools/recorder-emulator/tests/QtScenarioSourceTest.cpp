// The emulator program's QT scenarios: the scenario branch, caller-ID clips and real-time sending.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/InstallRoot.h"
#include "tools/recorder-emulator/Qt4ScenarioSource.h"
#include "tools/recorder-emulator/QtScenarioSource.h"
#include "tools/recorder-emulator/Scenario.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl::emu {
namespace {

TEST(QtScenarioSource, QtSerialsGetTheQtGeneratorQt4TheirOwnOthersAreRefused) {
  test::InstallRoot root;
  root.WriteFile("call.txt", "0 1 on\n100 1 clip mdmf:5551234567\n1000 1 off\n1500 - unplug\n");
  root.WriteFile("bad.txt", "0 1 on\n100 1 clip nothing\n");
  std::string error;
  EXPECT_TRUE(LoadScenario("KORVID_QT101603", root / "call.txt", error)) << error;
  EXPECT_TRUE(dynamic_cast<QtScenarioSource*>(LoadScenario("KORVID_QT101603", root / "call.txt", error).get()));
  EXPECT_TRUE(dynamic_cast<Qt4ScenarioSource*>(LoadScenario("KORVID_QT4X1603", root / "call.txt", error).get()))
      << error;
  EXPECT_FALSE(LoadScenario("KORVID_QB100007", root / "call.txt", error));
  EXPECT_FALSE(LoadScenario("KORVID_QT101603", root / "bad.txt", error));
  EXPECT_NE(error.find("nothing"), std::string::npos) << error;
  EXPECT_FALSE(LoadScenario("KORVID_QT101603", root / "missing.txt", error));
}

// A QT4 frame: 40 groups of the four lines' samples (zeros for an inactive line), then the end
// mark; a query is answered after the frame in progress with the scenario's configuration.
TEST(Qt4ScenarioSource, SendsGroupsOfFourSamplesAndAnswersBetweenFrames) {
  std::string error;
  const std::string config(64, '7');
  auto source = Qt4ScenarioSource::Create("0 - config " + config + "\n0 2 on\n0 2 tone 1000 1000\n", false, error);
  ASSERT_TRUE(source) << error;
  std::vector<std::uint8_t> out;
  source->Produce(100, out);
  const std::uint8_t query[] = {6, 5, 4, 3, 2, 1, 'Q', 'U', 'E'};
  source->HostWrote(query);
  source->Produce(65 + 35 + 165, out);
  ASSERT_EQ(out.size(), 365u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(out[4 * i], 0) << i;
    EXPECT_NE(out[4 * i + 1], 0) << i;
    EXPECT_EQ(out[4 * i + 2], 0) << i;
    EXPECT_EQ(out[4 * i + 3], 0) << i;
  }
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 160, out.begin() + 165),
            (std::vector<std::uint8_t>{0x0A, 0xFF, 0x0A, 0xFF, 0x0A}));
  EXPECT_EQ(std::string(out.begin() + 165, out.begin() + 168), "ANS");
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 168, out.begin() + 200), std::vector<std::uint8_t>(32, 0x77));
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 360, out.end()),
            (std::vector<std::uint8_t>{0x0A, 0xFF, 0x0A, 0xFF, 0x0A}));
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
