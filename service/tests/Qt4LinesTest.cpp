// The QT line detection under the QT4 rules, fed by the emulator's QT4 stream frame by frame on
// device time: activity counted from the samples, the line-free notice only after an unanswered
// ring, the fourth-column keys 'a' and 'b', and the dial tones handed on for the tone dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "service/QtLineDetector.h"
#include "tools/recorder-emulator/Qt4ScenarioSource.h"

namespace vl {
namespace {

using std::chrono::milliseconds;

struct Events : QtLineEvents {
  std::vector<std::string> log;
  std::size_t toneSamples = 0;
  void StartRecording(int line, std::span<const std::uint8_t>) override { Log("start", line); }
  void RecordAudio(int, std::span<const std::uint8_t>) override {}
  void FinishRecording(int line) override { Log("finish", line); }
  void WriteNumberFile(std::string_view number, bool incoming, int lineNumber) override {
    log.push_back("number " + std::to_string(lineNumber) + (incoming ? " i" : " o") + std::string(number));
  }
  void WriteRingingFile(int line) override { Log("ringing", line); }
  void WriteLineFreeFile(int line) override { Log("free", line); }
  std::string ScanDtmfCallerId(int, std::span<const std::uint8_t>) override { return ""; }
  std::string DecodeFskCallerId(int, std::span<const std::uint8_t>) override { return ""; }
  void LineActive(int line) override { Log("active", line); }
  void DialTone(int, std::span<const std::uint8_t> tone) override { toneSamples += tone.size(); }
  void Log(const char* what, int line) { log.push_back(std::string(what) + " " + std::to_string(line + 1)); }
};

// One QT4 line from a scenario, or from raw samples.
struct Line {
  Events events;
  QtLineDetector detector{0, events, false, QtLineRules::kQt4};

  void Play(const std::string& scenario, milliseconds until) {
    std::string error;
    auto source = emu::Qt4ScenarioSource::Create(scenario, false, error);
    ASSERT_TRUE(source) << error;
    std::vector<std::uint8_t> frame;
    for (std::int64_t j = 0; j * 5 < until.count(); ++j) {
      frame.clear();
      source->AppendFrame(j, frame);
      std::array<std::uint8_t, 40> samples;
      for (int i = 0; i < 40; ++i) samples[i] = frame[i * 4];
      detector.OnSamples(samples, milliseconds(j * 5));
    }
  }
  void Samples(std::uint8_t value, int count) {
    std::vector<std::uint8_t> s(static_cast<std::size_t>(count), value);
    detector.OnSamples(s, milliseconds(0));
  }
};

TEST(Qt4Lines, FiftyLoudSamplesInARowMakeALineActive) {
  Line line;
  line.Samples(8, 5000);
  line.Samples(9, 49);
  line.Samples(8, 1);
  EXPECT_TRUE(line.events.log.empty());
  line.Samples(9, 1);  // 48 again
  line.Samples(9, 2);
  EXPECT_EQ(line.events.log, std::vector<std::string>{"active 1"});
  EXPECT_TRUE(line.detector.Enabled());
}

TEST(Qt4Lines, OnlyAnUnansweredRingWritesTheLineFreeNotice) {
  Line ringing;
  ringing.Play("0 1 ring 1000\n", milliseconds(5000));
  const auto& log = ringing.events.log;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "active 1");
  EXPECT_EQ(log.back(), "free 1");
  EXPECT_EQ(std::count(log.begin(), log.end(), "ringing 1"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "start 1"), 0);

  Line outgoing;
  outgoing.Play("0 1 on\n4500 1 speech 1000\n6000 1 off\n", milliseconds(8000));
  EXPECT_EQ(outgoing.events.log, (std::vector<std::string>{"active 1", "start 1", "number 1 o", "finish 1"}));
}

TEST(Qt4Lines, ReadsTheFourthColumnKeysAAndBAndHandsEveryToneOn) {
  Line line;
  line.Play("0 1 on\n1000 1 dtmf 1AB2C\n6000 1 off\n", milliseconds(7000));
  EXPECT_EQ(line.events.log, (std::vector<std::string>{"active 1", "start 1", "number 1 o", "number 1 o1",
                                                       "number 1 o1a", "number 1 o1ab", "number 1 o1ab2",
                                                       "finish 1"}));
  // Four keys of 80 ms, each handed on as the blocks that held its tone (at least three of 102
  // samples, at most the tone and a block either side); C is no key and is not.
  EXPECT_GE(line.events.toneSamples, 4u * 3 * 102);
  EXPECT_LE(line.events.toneSamples, 4u * (640 + 2 * 102));
}

}  // namespace
}  // namespace vl
