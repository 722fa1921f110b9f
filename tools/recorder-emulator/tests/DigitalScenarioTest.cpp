// The digital-line scenarios of the emulator: what they accept, the frames they make, and the
// serials that get them.
#include <gtest/gtest.h>

#include "tests/support/InstallRoot.h"
#include "tools/recorder-emulator/DigitalScenarioSource.h"
#include "tools/recorder-emulator/Scenario.h"

namespace vl::emu {
namespace {

TEST(DigitalScenario, RefusesWhatItCannotPlay) {
  const std::pair<DigitalFraming, const char*> bad[] = {
      {DigitalFraming::Qb, "0 31 on\n"},             // QB lines are 1..30
      {DigitalFraming::Qc, "0 13 on\n"},             // QC sides are 1 and 2
      {DigitalFraming::Qc, "0 51 on\n"},             // and pairs 1..4
      {DigitalFraming::Qc, "0 - signal A p1x\n"},    // QC has no signalling
      {DigitalFraming::Qb, "10 - phase 3\n"},        // the phase is the start's
      {DigitalFraming::Qb, "0 - phase 64\n"},
      {DigitalFraming::Qb, "0 - idle 55 FF\n"},      // 0xFF frames the stream
      {DigitalFraming::Qb, "0 - signal A p\\x1\n"},  // an escape of one digit
      {DigitalFraming::Qb, "0 - broken 10 every=0\n"},
      {DigitalFraming::Qb, "0 1 ring\n"},
  };
  for (const auto& [framing, text] : bad) {
    std::string error;
    EXPECT_FALSE(ParseDigitalScenario(framing, text, error)) << text;
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
  }
}

TEST(DigitalScenario, FramesCarrySyncSignallingAndTheLinesAudio) {
  std::string error;
  auto qb = MakeDigitalGenerator(DigitalFraming::Qb, "0 - idle 55 D5\n0 2 on\n0 - signal B \\x18p\n", error);
  ASSERT_TRUE(qb) << error;
  std::vector<std::uint8_t> frame;
  qb->AppendFrame(1, frame);
  ASSERT_EQ(frame.size(), 64u);
  EXPECT_EQ(frame[0], 0xFF);
  EXPECT_EQ(frame[1], 0xFF);
  EXPECT_EQ(frame[2], DigitalStreamGenerator::kSignalIdle);
  EXPECT_EQ(frame[3], DigitalStreamGenerator::SignalByte('p'));
  EXPECT_EQ(frame[4], 0x55);  // line 1 idle: the pattern
  EXPECT_EQ(frame[5], 0xD5);
  EXPECT_NE(frame[6], 0x55);  // line 2 active: anything else
  EXPECT_NE(frame[7], 0xD5);
  EXPECT_EQ(DigitalStreamGenerator::SignalByte(0x01), 0x80);

  auto qc = MakeDigitalGenerator(DigitalFraming::Qc, "0 - phase 2\n0 - broken 1 every=3\n", error);
  ASSERT_TRUE(qc) << error;
  const auto stream = qc->Render(1);
  // Four frames of one tick, the first and fourth short of a byte, the phase cut off.
  EXPECT_EQ(stream.size(), 4u * 6 - 2 - 2);
  // What is left of frame 0 (three data bytes), then frame 1 of pair 2.
  EXPECT_EQ(stream[3], 0xFF);
  EXPECT_EQ(stream[4], 1);
}

TEST(DigitalScenario, QbAndQcSerialsGetTheirGenerators) {
  test::InstallRoot root;
  root.WriteFile("qc.txt", "0 32 on\n1000 - unplug\n");
  std::string error;
  EXPECT_TRUE(LoadScenario("KORVID_QC1X0001", root / "qc.txt", error)) << error;
  EXPECT_TRUE(LoadScenario("KORVID_QCX00001", root / "qc.txt", error)) << error;
  EXPECT_FALSE(LoadScenario("KORVID_QB100007", root / "qc.txt", error));  // no line 32 on a QB
  EXPECT_TRUE(LoadScenario("KORVID_QC100001", test::SourceDir() / "tools/recorder-emulator/scenarios/qc-call.txt",
                           error))
      << error;

  // Unpaced, the stream runs to its unplug at once.
  auto source = DigitalScenarioSource::Create(DigitalFraming::Qc, "1000 - unplug\n", false, error);
  std::vector<std::uint8_t> out;
  while (source->Produce(4096, out)) {
  }
  EXPECT_EQ(out.size(), 8000u * 4 * 6);
}

}  // namespace
}  // namespace vl::emu
