// How emulated configurable recorders answer: commands found in whatever the host writes, the
// configuration a write leaves, the scenario's answer modes, and answers placed in the stream
// between frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/recorder-emulator/ConfigResponder.h"
#include "tools/recorder-emulator/DigitalScenarioSource.h"

namespace vl::emu {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kQuery = {6, 5, 4, 3, 2, 1, 'Q', 'U', 'E'};
const Bytes kQmsQuery = {0, 1, 2, 3, 4, 5, 6, 7, 'Q', 'U', 'E', 'R', 'Y'};

Bytes Answer(const Bytes& config) {
  // Sized once and filled: GCC 12 takes an insert after the list for a copy out of bounds.
  Bytes a(3 + config.size());
  std::copy_n("ANS", 3, a.begin());
  std::copy(config.begin(), config.end(), a.begin() + 3);
  return a;
}

// A write of the dialect's size: its preamble, then bytes counting up from 0x80.
Bytes Write(const ConfigDialect& d) {
  Bytes w = d.writePreamble;
  while (w.size() < d.writeSize) w.push_back(static_cast<std::uint8_t>(0x80 + w.size()));
  return w;
}

TEST(ConfigResponder, FindsCommandsInPiecesAmongOtherBytes) {
  const ConfigDialect& qcx = *ConfigDialectOf("KORVID_QC1X0001");
  ConfigResponder device(qcx);
  EXPECT_EQ(device.Config(), DefaultConfig(qcx));
  EXPECT_EQ(device.Config()[26], 1);

  // Voice bytes, then a query in two pieces: one answer, once the query is whole.
  EXPECT_TRUE(device.HostWrote(Bytes{0x10, 6, 5, 0x20}).empty());
  EXPECT_TRUE(device.HostWrote(Bytes{6, 5, 4, 3}).empty());
  auto answers = device.HostWrote(Bytes{2, 1, 'Q', 'U', 'E'});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], Answer(DefaultConfig(qcx)));

  // A write in pieces, then a query in the same piece: the write's bytes 9..35 are answered.
  const Bytes write = Write(qcx);
  EXPECT_TRUE(device.HostWrote(std::span(write).first(20)).empty());
  Bytes rest(write.begin() + 20, write.end());
  rest.insert(rest.end(), kQuery.begin(), kQuery.end());
  answers = device.HostWrote(rest);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], Answer(Bytes(write.begin() + 9, write.begin() + 36)));
}

TEST(ConfigResponder, AQmsTellsItsWritesFromItsQueries) {
  const ConfigDialect& qms = *ConfigDialectOf("KORVID_QM000001");
  ConfigResponder device(qms);
  Bytes both = Write(qms);
  both.insert(both.end(), kQmsQuery.begin(), kQmsQuery.end());
  auto answers = device.HostWrote(both);
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0].size(), 3u + 241);
  Bytes expected = DefaultConfig(qms);
  std::copy(both.begin() + 8, both.begin() + 54, expected.begin());
  EXPECT_EQ(answers[0], Answer(expected));
}

TEST(ConfigResponder, IgnoresWritesOrStaysSilentWhenTold) {
  const ConfigDialect& qbx = *ConfigDialectOf("KORVID_QB1X0001");
  ConfigResponder device(qbx);
  Bytes order = Write(qbx);
  order.insert(order.end(), kQuery.begin(), kQuery.end());
  device.SetMode(AnswerMode::Queries);
  auto answers = device.HostWrote(order);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], Answer(DefaultConfig(qbx)));
  device.SetMode(AnswerMode::None);
  EXPECT_TRUE(device.HostWrote(kQuery).empty());

  EXPECT_EQ(ConfigDialectOf("KORVID_QB100007"), nullptr);
  EXPECT_EQ(ConfigDialectOf("KORVID_QT101603"), nullptr);
  EXPECT_EQ(ConfigDialectOf("KORVID_QT400001")->configSize, 32u);
}

// The stream as the host reads it: the answer after the frame that was going out, every frame
// whole, and the configuration the scenario set for that moment.
TEST(DigitalRecorder, AnswersBetweenFramesWithTheScenariosConfiguration) {
  const std::string first(54, '1'), second(54, '2');
  std::string error;
  auto source = DigitalScenarioSource::Create(
      "KORVID_QC1X0001", "0 11 on\n0 - config " + first + "\n500 - config " + second + "\n", false, error);
  ASSERT_TRUE(source) << error;
  auto twin = MakeDigitalGenerator(DigitalFraming::Qc, "0 11 on\n", error);

  Bytes stream;
  source->Produce(100, stream);  // into the 17th frame
  source->HostWrote(kQuery);
  source->Produce(200, stream);
  const Bytes firstAnswer = Answer(Bytes(27, 0x11));
  const Bytes frames = twin->Render(5);
  ASSERT_EQ(Bytes(stream.begin(), stream.begin() + 102), Bytes(frames.begin(), frames.begin() + 102));
  EXPECT_EQ(Bytes(stream.begin() + 102, stream.begin() + 132), firstAnswer);
  EXPECT_EQ(stream[132], 0xFF);

  // Half a second of stream later, the second configuration answers.
  while (stream.size() < 4000u * 24 + 30) source->Produce(4096, stream);
  source->HostWrote(kQuery);
  Bytes more;
  source->Produce(4096, more);
  const Bytes secondAnswer = Answer(Bytes(27, 0x22));
  EXPECT_NE(std::search(more.begin(), more.end(), secondAnswer.begin(), secondAnswer.end()), more.end());
}

TEST(DigitalRecorder, RefusesConfigurationItCannotAnswer) {
  std::string error;
  EXPECT_FALSE(DigitalScenarioSource::Create("KORVID_QB100007", "0 - answers none\n", false, error));
  EXPECT_EQ(error, "this recorder takes no configuration");
  EXPECT_FALSE(DigitalScenarioSource::Create("KORVID_QB1X0001", "0 - config 0102\n", false, error));
  EXPECT_EQ(error, "config: 2 bytes, the recorder answers 27");
  EXPECT_FALSE(DigitalScenarioSource::Create("KORVID_QB1X0001", "0 - answers some\n", false, error));
  EXPECT_FALSE(DigitalScenarioSource::Create("KORVID_QB1X0001", "0 - config 0G\n", false, error));
}

}  // namespace
}  // namespace vl::emu
