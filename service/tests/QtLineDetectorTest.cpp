// The line-state detection driven by the emulator's QT stream, frame by frame, on device time.
#include "service/QtStreamDetector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/recorder-emulator/QtStreamGenerator.h"

namespace vl {
namespace {

using std::chrono::milliseconds;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::int64_t kFrameMs = 32;

// Records what the detection asks for; the caller-ID decoders answer from a script.
struct Events : QtLineEvents {
  std::vector<std::string> log;  // in order: "start 1", "number 1 o12", "ringing 1", ...
  std::array<std::vector<std::uint8_t>, 4> recording;
  std::array<std::size_t, 4> firstAudio{};
  std::array<bool, 4> named{};
  std::vector<std::string> fskAnswers;  // returned in turn, then empty texts
  std::vector<std::size_t> fskInput, dtmfInput;
  std::vector<int> qualities;

  void StartRecording(int line, std::span<const std::uint8_t> first) override {
    log.push_back("start " + std::to_string(line + 1));
    recording[line].assign(first.begin(), first.end());
    firstAudio[line] = first.size();
  }
  void RecordAudio(int line, std::span<const std::uint8_t> samples) override {
    recording[line].insert(recording[line].end(), samples.begin(), samples.end());
  }
  void FinishRecording(int line) override { log.push_back("finish " + std::to_string(line + 1)); }
  void WriteNumberFile(std::string_view number, bool incoming, int lineNumber) override {
    log.push_back("number " + std::to_string(lineNumber) + " " + (incoming ? "i" : "o") + std::string(number));
  }
  void WriteRingingFile(int line) override { log.push_back("ringing " + std::to_string(line + 1)); }
  void WriteLineFreeFile(int line) override { log.push_back("free " + std::to_string(line + 1)); }
  std::string ScanDtmfCallerId(int, std::span<const std::uint8_t> samples) override {
    dtmfInput.push_back(samples.size());
    return "";
  }
  std::string DecodeFskCallerId(int, std::span<const std::uint8_t> samples) override {
    fskInput.push_back(samples.size());
    if (fskInput.size() > fskAnswers.size()) return "";
    return fskAnswers[fskInput.size() - 1];
  }
  void RingBurst(int line, int rings) override {
    log.push_back("burst " + std::to_string(line + 1) + " " + std::to_string(rings));
  }
  void QualityChanged(int percent) override { qualities.push_back(percent); }
  void LineNamesDue() override {
    for (int l = 0; l < 4; ++l) detector->SetNamed(l, named[l]);
  }

  QtStreamDetector* detector = nullptr;
};

struct Device {
  explicit Device(const std::string& scenario, bool continuous = false) : detector(events, continuous) {
    events.detector = &detector;
    events.named = {true, true, true, true};
    std::string error;
    auto parsed = emu::ParseQtScenario(scenario, error);
    EXPECT_TRUE(parsed) << error;
    generator = emu::QtStreamGenerator::Create(*parsed, {}, error);
    EXPECT_TRUE(generator) << error;
  }

  // Feeds the frames that start before `until`, each at its own device time.
  void RunUntil(milliseconds until) {
    std::vector<std::uint8_t> bytes;
    for (; next * kFrameMs < until.count(); ++next) {
      bytes.clear();
      generator->AppendFrame(next, bytes);
      detector.Feed(bytes, milliseconds(next * kFrameMs));
    }
  }

  Events events;
  QtStreamDetector detector;
  std::unique_ptr<emu::QtStreamGenerator> generator;
  std::int64_t next = 0;
};

// The events of line n (1..4).
std::vector<std::string> OfLine(const std::vector<std::string>& log, int n) {
  std::vector<std::string> out;
  for (const std::string& e : log) {
    if (e.substr(e.find(' ') + 1, 1) == std::to_string(n)) out.push_back(e);
  }
  return out;
}


TEST(QtLineDetector, OutgoingCallRecordsFromThreeAndAHalfSecondsAndCollectsTheDigits) {
  // "1" and "2" fall in the first 3.5 s (found in the pre-buffer), "3" after (found in blocks).
  Device d(
      "0 2 on\n"
      "700 2 tone 500 425\n"  // dial tone until the first key
      "1200 2 dtmf 12 on=70 off=90\n"
      "4500 2 dtmf 3 on=60\n"
      "6000 2 speech 14000\n"
      "20500 2 off\n");
  d.RunUntil(milliseconds(3500));
  EXPECT_THAT(d.events.log, IsEmpty());
  EXPECT_TRUE(d.detector.Line(1).Enabled());

  d.RunUntil(milliseconds(21000));
  EXPECT_THAT(d.events.log, ElementsAre("start 2", "number 2 o", "number 2 o1", "number 2 o12", "number 2 o123",
                                        "finish 2", "free 2"));
  // Enabled at its third active frame (sample 512); the recording begins with the 28000th
  // sample since then and ends with the last frame the line was active in.
  const auto sent = d.generator->SentAudio(1, milliseconds(0), milliseconds(21000));
  ASSERT_GT(sent.size(), 512u + 27999u);
  EXPECT_EQ(d.events.recording[1], std::vector<std::uint8_t>(sent.begin() + 512 + 27999, sent.end()));
  EXPECT_FALSE(d.detector.Line(1).Enabled());
  EXPECT_TRUE(d.detector.Line(1).Number().empty());
}

TEST(QtLineDetector, IncomingCallIsAnsweredSixSecondsAfterTheLastBurst) {
  Device d(
      "0 1 on\n"
      "500 1 ring 1000\n"
      "5500 1 ring 1000\n"
      "10500 1 ring 1000\n"
      "13000 1 speech 17000\n"
      "30000 1 off\n");
  d.events.fskAnswers = {"", "5551234"};  // found at the third burst

  d.RunUntil(milliseconds(17400));  // 6 s after the third burst ended: not yet answered
  EXPECT_THAT(d.events.log, ElementsAre("burst 1 1", "ringing 1", "burst 1 2", "burst 1 3"));
  EXPECT_EQ(d.detector.Line(0).Number(), "5551234");
  // The pre-buffer went to the DTMF scan at the first burst, the audio since each burst's end
  // to both decoders at the next.
  ASSERT_EQ(d.events.dtmfInput.size(), 3u);
  // Enabled at 64 ms; the first burst is heard at its fifth ring step, 100 ms into it.
  EXPECT_NEAR(static_cast<double>(d.events.dtmfInput[0]), (600 - 64) * 8, 100);
  EXPECT_NEAR(static_cast<double>(d.events.dtmfInput[1]), (5600 - 1525) * 8, 300);
  EXPECT_EQ(d.events.fskInput, (std::vector<std::size_t>{d.events.dtmfInput[1], d.events.dtmfInput[2]}));

  d.RunUntil(milliseconds(40000));
  EXPECT_THAT(d.events.log, ElementsAre("burst 1 1", "ringing 1", "burst 1 2", "burst 1 3", "number 1 i5551234",
                                        "start 1", "finish 1", "free 1"));
  // The recording begins with the samples since the last burst ended (200 quiet samples after
  // the ring signal stopped at sample 92000), 6 s of them, and runs to the line's last frame.
  const auto sent = d.generator->SentAudio(0, milliseconds(0), milliseconds(40000));
  const auto& recording = d.events.recording[0];
  ASSERT_LE(recording.size(), sent.size());
  const std::size_t at = sent.size() - recording.size();
  EXPECT_GE(at, 92000u + 190);
  EXPECT_LE(at, 92000u + 210);
  EXPECT_TRUE(std::equal(recording.begin(), recording.end(), sent.begin() + static_cast<std::ptrdiff_t>(at)));
  EXPECT_NEAR(static_cast<double>(d.events.firstAudio[0]), 6 * 8000, 256);
  EXPECT_FALSE(d.detector.Line(0).Enabled());
}

// Line noise 12 dB below the key tones: an outgoing call keeps every digit, and an incoming
// call's bursts still end (their end opens the post-buffer for the caller ID and starts the
// 6 s to the answer).
TEST(QtLineDetector, NoisyLinesKeepTheirDigitsAndTheEndsOfTheirBursts) {
  Device d(
      "0 1 on\n0 1 noise 30000 11 level=-22\n300 1 ring 1000\n4300 1 ring 1000\n15000 1 off\n"
      "0 2 on\n0 2 noise 30000 12 level=-22\n1200 2 dtmf 12 on=70 off=90 level=-10 twist=0\n"
      "4500 2 dtmf 3 on=60 level=-10 twist=0\n12000 2 off\n");
  d.RunUntil(milliseconds(18000));
  EXPECT_THAT(d.events.log, ElementsAre("burst 1 1", "ringing 1", "start 2", "number 2 o", "number 2 o1",
                                        "number 2 o12", "burst 1 2", "number 2 o123", "number 1 i", "start 1",
                                        "finish 2", "free 2", "finish 1", "free 1"));
  // The recording of line 1 begins 200 samples after the second burst's ring signal stopped.
  const auto sent = d.generator->SentAudio(0, milliseconds(0), milliseconds(18000));
  const auto& recording = d.events.recording[0];
  ASSERT_LE(recording.size(), sent.size());
  const std::size_t at = sent.size() - recording.size();
  EXPECT_NEAR(static_cast<double>(at), 5300 * 8 + 200, 10);
}

TEST(QtLineDetector, AnswerAfterOneBurstDecodesTheNumberThenAndWritesItEvenEmpty) {
  Device d("0 3 on\n300 3 ring 800\n2000 3 speech 8000\n10000 3 off\n");
  d.RunUntil(milliseconds(12000));
  EXPECT_THAT(d.events.log, ElementsAre("burst 3 1", "ringing 3", "number 3 i", "start 3", "finish 3",
                                        "free 3"));
  ASSERT_EQ(d.events.fskInput.size(), 1u);
  EXPECT_EQ(d.events.fskInput[0], d.events.firstAudio[2]);
  EXPECT_NEAR(static_cast<double>(d.events.firstAudio[2]), 6 * 8000, 256);
}

TEST(QtLineDetector, UnansweredRingFreesTheLineAfterTheHoldAndAFurther160Frames) {
  // The caller gives up after two bursts; the line falls silent at frame 219.
  Device d("0 4 on\n500 4 ring 1000\n5500 4 ring 1000\n7008 4 off\n");
  d.RunUntil(milliseconds(7008));
  EXPECT_THAT(d.events.log, ElementsAre("burst 4 1", "ringing 4", "burst 4 2"));
  EXPECT_EQ(d.detector.Line(3).HoldCount(), QtLineDetector::kHoldAfterRing);
  const std::int64_t lastActive = 218;
  d.RunUntil(milliseconds((lastActive + 12000 + 160) * kFrameMs));
  EXPECT_TRUE(d.detector.Line(3).Enabled());
  EXPECT_EQ(d.events.log.size(), 3u);
  d.RunUntil(milliseconds((lastActive + 12000 + 161) * kFrameMs));
  EXPECT_THAT(d.events.log, ElementsAre("burst 4 1", "ringing 4", "burst 4 2", "free 4"));
  EXPECT_FALSE(d.detector.Line(3).Enabled());
  EXPECT_TRUE(d.events.recording[3].empty());
}

TEST(QtLineDetector, ContinuousModeRecordsEveryEnabledStretchWithoutNumbers) {
  Device d(
      "0 1 on\n100 1 ring 1000\n1500 1 dtmf 55\n2000 1 speech 4000\n6000 1 off\n"
      "8000 1 on\n8000 1 speech 1000\n9000 1 off\n",
      /*continuous=*/true);
  d.RunUntil(milliseconds(8500));
  EXPECT_THAT(d.events.log, ElementsAre("start 1", "finish 1", "free 1", "start 1"));
  d.RunUntil(milliseconds(10000));
  EXPECT_THAT(d.events.log, ElementsAre("start 1", "finish 1", "free 1", "start 1", "finish 1", "free 1"));
  const auto second = d.generator->SentAudio(0, milliseconds(8000), milliseconds(10000));
  EXPECT_EQ(d.events.recording[0], std::vector<std::uint8_t>(second.begin() + 512, second.end()));
}

TEST(QtLineDetector, LineWithoutANameNeverRecords) {
  Device d("0 1 on\n0 2 on\n500 2 ring 800\n1000 1 dtmf 7\n30000 1 off\n30000 2 off\n");
  d.events.named = {false, true, true, true};
  d.RunUntil(milliseconds(40000));
  EXPECT_THAT(OfLine(d.events.log, 1), IsEmpty());
  EXPECT_FALSE(OfLine(d.events.log, 2).empty());  // line 2 did ring
  EXPECT_TRUE(d.events.recording[0].empty());
}

TEST(QtLineDetector, LinesOfOneDeviceAreIndependent) {
  Device d(
      "0 1 on\n300 1 ring 800\n2500 1 speech 9000\n12000 1 off\n"
      "0 4 on\n400 4 dtmf 9 on=100\n5000 4 speech 5000\n11000 4 off\n");
  d.RunUntil(milliseconds(15000));
  EXPECT_THAT(OfLine(d.events.log, 1), ElementsAre("burst 1 1", "ringing 1", "number 1 i", "start 1", "finish 1", "free 1"));
  EXPECT_THAT(OfLine(d.events.log, 4), ElementsAre("start 4", "number 4 o", "number 4 o9", "finish 4", "free 4"));
  EXPECT_THAT(d.events.qualities, ElementsAre(100));
}

TEST(QtLineDetector, DialledNumberStopsGrowingAtFiftyDigits) {
  std::string keys(60, '0');
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<char>('0' + i % 10);
  Device d("0 1 on\n4000 1 dtmf " + keys + " on=50 off=50\n12000 1 off\n");
  d.RunUntil(milliseconds(13000));
  std::vector<std::string> numbers;
  for (const std::string& e : d.events.log) {
    if (e.rfind("number", 0) == 0) numbers.push_back(e);
  }
  ASSERT_EQ(numbers.size(), 51u);  // "o", then one file per digit up to fifty
  EXPECT_EQ(numbers.back(), "number 1 o" + keys.substr(0, 50));
}

}  // namespace
}  // namespace vl
