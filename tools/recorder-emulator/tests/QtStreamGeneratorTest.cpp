#include "tools/recorder-emulator/QtStreamGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vl::emu {
namespace {

using Action = QtScenarioEvent::Action;
using std::chrono::milliseconds;

std::unique_ptr<QtStreamGenerator> Make(const std::string& text, QtStreamGenerator::Clips clips = {}) {
  std::string error;
  auto scenario = ParseQtScenario(text, error);
  EXPECT_TRUE(scenario) << error;
  if (!scenario) return nullptr;
  auto g = QtStreamGenerator::Create(*scenario, std::move(clips), error);
  EXPECT_TRUE(g) << error;
  return g;
}

TEST(QtScenario, ParsesEveryAction) {
  std::string error;
  auto s = ParseQtScenario(
      "# incoming call\n"
      "\n"
      "  900 2 ring 1000\n"
      "0 2 on\n"
      "5000 2 answer\n"
      "5000 2 speech 2000 42\n"
      "5100 3 tone 3000 350 440 level=-13\n"
      "5200 4 dtmf 12*#AD on=60 off=40 level=-12 twist=3\n"
      "5300 1 clip fsk\n"
      "9000 2 release\n"
      "9200 1 noise 500 7 level=-22\n"
      "9500 - unplug\r\n",
      error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->events.size(), 10u);
  EXPECT_EQ(s->events[0].action, Action::kOn);  // sorted by time
  EXPECT_EQ(s->events[1].action, Action::kRing);
  EXPECT_EQ(s->events[1].line, 1);
  EXPECT_EQ(s->events[1].duration, milliseconds(1000));
  EXPECT_EQ(s->events[2].action, Action::kOn);
  EXPECT_EQ(s->events[3].seed, 42u);
  EXPECT_EQ(s->events[4].hz, (std::vector<double>{350, 440}));
  EXPECT_EQ(s->events[4].level, -13);
  const QtScenarioEvent& keys = s->events[5];
  EXPECT_EQ(keys.text, "12*#AD");
  EXPECT_EQ(keys.on, milliseconds(60));
  EXPECT_EQ(keys.off, milliseconds(40));
  EXPECT_EQ(keys.level, -12);
  EXPECT_EQ(keys.twist, 3);
  EXPECT_EQ(s->events[6].text, "fsk");
  EXPECT_EQ(s->events[7].action, Action::kOff);
  const QtScenarioEvent& noise = s->events[8];
  EXPECT_EQ(noise.action, Action::kNoise);
  EXPECT_EQ(noise.duration, milliseconds(500));
  EXPECT_EQ(noise.seed, 7u);
  EXPECT_EQ(noise.level, -22);
  EXPECT_EQ(s->events[9].action, Action::kUnplug);
  EXPECT_EQ(s->events[9].line, -1);

  auto defaults = ParseQtScenario("0 1 dtmf 5\n0 1 tone 100 425\n0 1 noise 100\n", error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_EQ(defaults->events[0].on, milliseconds(80));
  EXPECT_EQ(defaults->events[0].level, -8);
  EXPECT_EQ(defaults->events[0].twist, 2);
  EXPECT_EQ(defaults->events[1].level, -10);
  EXPECT_EQ(defaults->events[2].level, -30);
}

TEST(QtScenario, RefusesWhatItCannotPlay) {
  const std::pair<const char*, const char*> cases[] = {
      {"0 1\n", "line 1: expected"},
      {"x 1 on\n", "bad time"},
      {"-5 1 on\n", "bad time"},
      {"0 5 on\n", "bad line"},
      {"0 - on\n", "needs a line"},
      {"0 1 unplug\n", "unplug takes"},
      {"0 1 on now\n", "wrong number"},
      {"0 1 ring\n", "wrong number"},
      {"0 1 ring 0\n", "bad argument"},
      {"0 1 ring 99999999999999999999\n", "bad argument"},
      {"0 1 speech 100 -1\n", "bad argument"},
      {"0 1 tone 100 5000\n", "bad frequency"},
      {"0 1 tone 100 level=-3\n", "no frequency"},
      {"0 1 dtmf 12x\n", "keys are"},
      {"0 1 dtmf 1 on=0\n", "bad value"},
      {"0 1 dtmf 1 loud=3\n", "unknown argument"},
      {"0 1 tone 100 425 twist=2\n", "unknown argument"},
      {"0 1 noise\n", "wrong number"},
      {"0 1 noise 100 x\n", "bad seed"},
      {"0 1 noise 100 level=loud\n", "bad value"},
      {"0 1 noise 100 on=5\n", "unknown argument"},
      {"0 1 hum\n", "unknown action"},
      {"0 1 on\n\n0 1 jump\n", "line 3:"},
  };
  for (const auto& [text, why] : cases) {
    std::string error;
    EXPECT_FALSE(ParseQtScenario(text, error)) << text;
    EXPECT_NE(error.find(why), std::string::npos) << text << " -> " << error;
  }
  std::string error;
  auto s = ParseQtScenario("0 1 clip missing\n", error);
  ASSERT_TRUE(s);
  EXPECT_FALSE(QtStreamGenerator::Create(*s, {}, error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

// A device whose lines are busy in every combination over its first ten seconds.
const char* const kBusy =
    "0 1 on\n0 1 speech 9000 3\n"
    "100 2 ring 1500\n"
    "2000 3 on\n2000 3 dtmf 0123456789 level=0 twist=3\n"
    "2500 4 on\n2500 4 tone 4000 425 level=3\n"
    "4000 1 off\n6000 3 off\n7000 1 on\n9990 4 off\n";

TEST(QtStreamGenerator, FramesHoldEverySampleOfTheActiveLinesFromTheHighestDown) {
  auto g = Make(kBusy);
  const auto stream = g->Render(milliseconds(10000));
  std::array<std::vector<std::uint8_t>, 4> lines;
  std::size_t at = 0;
  std::int64_t k = 0;
  for (; at < stream.size(); ++k) {
    ASSERT_EQ(stream[at], 0xFE) << "frame " << k;
    const std::uint8_t state = stream[at + 1];
    std::vector<int> active;
    for (int l = 3; l >= 0; --l) {
      EXPECT_EQ(((state >> l) & 1) != 0, g->LineActive(l, k)) << "frame " << k << " line " << l;
      if (state & (1 << l)) active.push_back(l);
    }
    EXPECT_EQ(state & 0xF0, 0);
    at += 2;
    ASSERT_LE(at + active.size() * 256, stream.size());
    for (int s = 0; s < 256; ++s) {
      for (int l : active) {
        ASSERT_NE(stream[at], 0xFE) << "frame " << k;
        lines[l].push_back(stream[at++]);
      }
    }
  }
  EXPECT_EQ(k, 10000 / 32 + 1);
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(lines[l], g->SentAudio(l, milliseconds(0), milliseconds(10000))) << "line " << l;
    EXPECT_FALSE(lines[l].empty());
  }
  EXPECT_EQ(g->SentAudio(1, milliseconds(96), milliseconds(192)).size(), 2u * 256);  // frames 4 and 5 ring

  // The same scenario gives the same bytes.
  EXPECT_EQ(Make(kBusy)->Render(milliseconds(10000)), stream);
}

TEST(QtStreamGenerator, LinesAreActiveFromTheFrameThatStartsAfterTheChange) {
  auto g = Make("40 1 on\n96 1 off\n300 2 ring 100\n");
  EXPECT_FALSE(g->LineActive(0, 1));  // starts at 32 ms
  EXPECT_TRUE(g->LineActive(0, 2));   // starts at 64 ms
  EXPECT_FALSE(g->LineActive(0, 3));  // starts at 96 ms
  EXPECT_FALSE(g->LineActive(1, 9));  // 288 ms
  EXPECT_TRUE(g->LineActive(1, 10));  // 320 ms, ringing
  EXPECT_TRUE(g->LineActive(1, 12));  // 384 ms
  EXPECT_FALSE(g->LineActive(1, 13));  // 416 ms, the bell has stopped
}

TEST(QtStreamGenerator, ProducedInPiecesOrByTimeTheStreamIsTheSame) {
  auto whole = Make(std::string(kBusy) + "9700 - unplug\n");
  ASSERT_EQ(whole->FrameCount(), 9700 / 32 + 1);
  const auto expected = whole->Render(milliseconds(20000));

  auto pieces = Make(std::string(kBusy) + "9700 - unplug\n");
  std::vector<std::uint8_t> got;
  std::size_t budget = 1;
  bool more = true;
  while (more) {
    more = pieces->Produce(budget, got);
    budget = budget * 3 % 2049 + 1;
  }
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(pieces->Produce(100, got));

  auto timed = Make(std::string(kBusy) + "9700 - unplug\n");
  std::vector<std::uint8_t> byTime;
  EXPECT_TRUE(timed->Produce(5, byTime));  // a frame begun by Produce is finished first
  EXPECT_TRUE(timed->ProduceUntil(milliseconds(5000), byTime));
  EXPECT_FALSE(timed->ProduceUntil(milliseconds(60000), byTime));
  EXPECT_EQ(byTime, expected);

  // Paced by device time, a frame goes out once its 32 ms are over.
  auto paced = Make(std::string(kBusy) + "9700 - unplug\n");
  milliseconds now{0};
  paced->PaceBy([&now] { return now; });
  std::vector<std::uint8_t> byClock;
  EXPECT_TRUE(paced->Produce(1 << 20, byClock));
  EXPECT_TRUE(byClock.empty());
  now = milliseconds(95);
  EXPECT_TRUE(paced->Produce(1 << 20, byClock));
  std::vector<std::uint8_t> twoFrames;
  whole->AppendFrame(0, twoFrames);
  whole->AppendFrame(1, twoFrames);
  EXPECT_EQ(byClock, twoFrames);
  now = milliseconds(60000);
  EXPECT_FALSE(paced->Produce(1 << 24, byClock));
  EXPECT_EQ(byClock, expected);

  // Without an unplug the device goes on sending idle frames.
  auto endless = Make("0 1 on\n100 1 off\n");
  EXPECT_FALSE(endless->FrameCount());
  std::vector<std::uint8_t> idle;
  EXPECT_TRUE(endless->ProduceUntil(milliseconds(100000), idle));
  EXPECT_EQ(idle.size(), 4u * (2 + 256) + (100000 / 32 - 4) * 2);
}

TEST(QtStreamGenerator, ClipsAreSentAsTheRecordersSamples) {
  auto g = Make("0 3 on\n64 3 clip cid\n", {{"cid", {0.0, 0.5, -0.5, 1.0, 0.99, -1.0, 2.0, 0.25 / 128}}});
  const auto audio = g->SentAudio(2, milliseconds(64), milliseconds(96));
  ASSERT_EQ(audio.size(), 256u);
  EXPECT_EQ(std::vector<std::uint8_t>(audio.begin(), audio.begin() + 9),
            (std::vector<std::uint8_t>{128, 192, 64, 253, 253, 0, 253, 128, 128}));
}

TEST(QtStreamGenerator, RingStepsEveryHalfPeriodAndSpeechNeverStepsThatFar) {
  auto g = Make("0 1 on\n0 1 ring 1000\n1000 1 speech 20000 9\n");
  const auto ring = g->SentAudio(0, milliseconds(0), milliseconds(992));
  std::vector<std::size_t> steps;
  for (std::size_t n = 3; n < ring.size(); ++n) {
    if (std::abs(ring[n] - ring[n - 3]) > 150 && (steps.empty() || n - steps.back() > 1)) steps.push_back(n);
  }
  ASSERT_GE(steps.size(), 40u);
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i] - steps[i - 1], 160u);

  const auto speech = g->SentAudio(0, milliseconds(1024), milliseconds(21000));
  double power = 0;
  for (std::size_t n = 3; n < speech.size(); ++n) {
    ASSERT_LE(std::abs(speech[n] - speech[n - 3]), 150) << n;
    power += (speech[n] - 128.0) * (speech[n] - 128.0) / (128.0 * 128.0);
  }
  // Talk level on a line, pauses included: as loud as a -18 dBm0 sine, give or take.
  const double dBm0 = 10 * std::log10(2 * power / static_cast<double>(speech.size())) + 3.14;
  EXPECT_GT(dBm0, -24);
  EXPECT_LT(dBm0, -12);
}

// Line noise has the power asked for, renders the same whenever its stretch is asked again,
// differs from one seed to the next, and adds to what else the line plays.
TEST(QtStreamGenerator, NoiseIsWhiteGaussianOfItsLevel) {
  auto g = Make("0 1 on\n0 1 noise 20000 5 level=-22\n0 2 on\n0 2 noise 20000 6 level=-22\n"
                "0 3 on\n0 3 noise 20000 5 level=-22\n0 3 tone 20000 1000 level=-10\n");
  const auto one = g->SentAudio(0, milliseconds(0), milliseconds(20000));
  double power = 0, lag = 0;
  for (std::size_t n = 1; n < one.size(); ++n) {
    power += (one[n] - 128.0) * (one[n] - 128.0);
    lag += (one[n] - 128.0) * (one[n - 1] - 128.0);
  }
  // A -22 dBm0 sine has an RMS of 128 x 10^(-25.14 / 20) / sqrt(2) = 5.0 steps.
  const double dBm0 = 10 * std::log10(power / static_cast<double>(one.size()) * 2 / (128.0 * 128.0)) + 3.14;
  EXPECT_NEAR(dBm0, -22, 0.3);
  EXPECT_LT(std::abs(lag / power), 0.02);  // white: no correlation from one sample to the next
  EXPECT_EQ(g->SentAudio(0, milliseconds(5024), milliseconds(6016)),
            std::vector<std::uint8_t>(one.begin() + 5024 * 8, one.begin() + 6016 * 8));
  EXPECT_NE(g->SentAudio(1, milliseconds(0), milliseconds(20000)), one);
  const auto both = g->SentAudio(2, milliseconds(0), milliseconds(20000));
  auto tone = Make("0 3 on\n0 3 tone 20000 1000 level=-10\n")->SentAudio(2, milliseconds(0), milliseconds(20000));
  for (std::size_t n = 0; n < both.size(); n += 997) {
    EXPECT_NEAR(both[n] - 128, (one[n] - 128) + (tone[n] - 128), 1.01) << n;
  }
}

}  // namespace
}  // namespace vl::emu
