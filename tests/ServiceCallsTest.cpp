// Calls on analog lines end to end: the emulator plays a QT recorder from a scenario in real
// time, the real VLService detects and records the calls.
#include <set>

#include "tests/ServiceFixture.h"
#include "tools/recorder-emulator/QtScenarioSource.h"

namespace vl::test {
namespace {

class Calls : public Service {
 protected:
  // Plays the scenario on kQt1 (record 1, the given line names) and keeps a twin generator
  // to tell what was sent.
  void Play(const std::string& scenario, std::array<const char*, 4> names) {
    KnownQtDevice(0, kQt1, names);
    std::string error;
    auto source = emu::QtScenarioSource::Create(scenario, error);
    ASSERT_TRUE(source) << error;
    reference_ = emu::MakeQtGenerator(scenario, error);
    ASSERT_TRUE(reference_) << error;
    Attach(kQt1, std::move(source));
    Start();
  }

  std::vector<std::uint8_t> Sent(int line) const { return reference_->SentAudio(line, 0ms, 600000ms); }

  std::multiset<std::string> Contents(const fs::path& folder, const std::string& pattern) {
    std::multiset<std::string> out;
    for (const auto& f : Files(folder, pattern)) out.insert(ReadAll(f));
    return out;
  }

  // The single finished recording of a line, once its line-free notice is there.
  fs::path Finished(int lineNumber) {
    EXPECT_TRUE(WaitUntil(
        [&] { return !Files(root_.ServerDir(), "mumberqt" + std::string(kQt1) + std::to_string(lineNumber - 1) + "#*").empty(); },
        60s));
    std::vector<fs::path> files;
    EXPECT_TRUE(WaitUntil([&] {
      files = Files(root_.TempDataDir(), "0* - " + std::to_string(lineNumber) + ".wav");
      return files.size() == 1;
    }));
    return files.empty() ? fs::path() : files[0];
  }

  // The recording is what the line sent from the end of the last ring burst to its release.
  void ExpectRecordingSinceBurstEnd(const fs::path& file, std::size_t ringStopSample) {
    auto audio = ValidAudio(file);
    auto sent = Sent(0);
    ASSERT_LE(audio.size(), sent.size());
    std::size_t at = sent.size() - audio.size();
    EXPECT_NEAR(static_cast<double>(at), static_cast<double>(ringStopSample + 200), 300);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), sent.begin() + static_cast<std::ptrdiff_t>(at)));
  }

  std::unique_ptr<emu::QtStreamGenerator> reference_;
};

TEST_F(Calls, OutgoingCallIsRecordedWithItsDialledNumber) {
  Play(
      "0 2 on\n"
      "0 3 on\n"
      "700 2 tone 500 425\n"
      "1200 2 dtmf 12 on=70 off=90\n"
      "4500 2 dtmf 3 on=60\n"
      "6000 2 speech 6000\n"
      "6000 3 speech 6000\n"
      "12500 2 off\n"
      "12500 3 off\n",
      {"", "Office", "", ""});
  fs::path file = Finished(2);
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(GlobMatch(file.filename().string(), "0##.##.#### ## ## ## KORVID_QT101603 - 2.wav")) << file;
  // Enabled at its third active frame (sample 512); the call counts as outgoing at the 28000th sample.
  auto sent = Sent(1);
  EXPECT_EQ(ValidAudio(file), std::vector<std::uint8_t>(sent.begin() + 512 + 27999, sent.end()));
  const std::multiset<std::string> numbers{std::string("\x01o"), std::string("\x02o1"), std::string("\x03o12"),
                                           std::string("\x04o123")};
  for (const fs::path& folder : {root_.ServerDir(), root_.ServiceDir()})
    EXPECT_EQ(Contents(folder, "numberqt" + std::string(kQt1) + "2#*"), numbers) << folder;
  // Line 3 has no name: it never records.
  EXPECT_TRUE(Files(root_.TempDataDir(), "* - 3.wav").empty());
  EXPECT_EQ(Stop(), 0);
}

// Line noise 12 dB below the key tones all through the call: every digit still makes its
// number file.
TEST_F(Calls, NoisyOutgoingCallKeepsEveryDialledDigit) {
  Play(
      "0 2 on\n"
      "0 2 noise 13000 21 level=-22\n"
      "1200 2 dtmf 12 on=70 off=90 level=-10 twist=0\n"
      "4500 2 dtmf 3 on=60 level=-10 twist=0\n"
      "6000 2 speech 6000\n"
      "12500 2 off\n",
      {"", "Office", "", ""});
  ASSERT_FALSE(Finished(2).empty());
  const std::multiset<std::string> numbers{std::string("\x01o"), std::string("\x02o1"), std::string("\x03o12"),
                                           std::string("\x04o123")};
  for (const fs::path& folder : {root_.ServerDir(), root_.ServiceDir()})
    EXPECT_EQ(Contents(folder, "numberqt" + std::string(kQt1) + "2#*"), numbers) << folder;
  EXPECT_EQ(Stop(), 0);
}

struct IncomingCase {
  const char* name;
  std::string scenario;
  std::size_t ringStopSample;  // the last burst's ring signal stops here
};

void PrintTo(const IncomingCase& c, std::ostream* os) { *os << c.name; }

class Incoming : public Calls, public ::testing::WithParamInterface<IncomingCase> {};

TEST_P(Incoming, CallerIdRingingNoticeAndRecordingSinceTheLastBurst) {
  Play(GetParam().scenario, {"Trunk", "", "", ""});
  fs::path file = Finished(1);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(Files(root_.ServerDir(), "iumberqt" + std::string(kQt1) + "0#*").size(), 1u);
  const std::string number = "\x0bi5551234567";
  for (const fs::path& folder : {root_.ServerDir(), root_.ServiceDir()})
    EXPECT_EQ(Contents(folder, "numberqt" + std::string(kQt1) + "1#*").count(number), 1u) << folder;
  ExpectRecordingSinceBurstEnd(file, GetParam().ringStopSample);
  EXPECT_EQ(Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    CallerId, Incoming,
    ::testing::Values(
        // FSK between the first two rings, answered 6 s after the second.
        IncomingCase{"Mdmf",
                     "0 1 on\n300 1 ring 1000\n1700 1 clip mdmf:5551234567\n4500 1 ring 1000\n"
                     "12000 1 speech 3000\n15500 1 off\n",
                     5500 * 8},
        IncomingCase{"Sdmf",
                     "0 1 on\n300 1 ring 1000\n1700 1 clip sdmf:5551234567\n4500 1 ring 1000\n"
                     "12000 1 speech 3000\n15500 1 off\n",
                     5500 * 8},
        // DTMF before the first ring, answered 6 s after it.
        IncomingCase{"Dtmf",
                     "0 1 on\n200 1 clip dtmf:5551234567\n2200 1 ring 1000\n10000 1 speech 3000\n13500 1 off\n",
                     3200 * 8},
        // The same under line noise at -22 dBm0 all through the call: 13 dB below the FSK
        // burst, 16 dB below each DTMF tone.
        IncomingCase{"NoisyMdmf",
                     "0 1 on\n0 1 noise 16000 31 level=-22\n300 1 ring 1000\n1700 1 clip mdmf:5551234567\n"
                     "4500 1 ring 1000\n12000 1 speech 3000\n15500 1 off\n",
                     5500 * 8},
        IncomingCase{"NoisySdmf",
                     "0 1 on\n0 1 noise 16000 32 level=-22\n300 1 ring 1000\n1700 1 clip sdmf:5551234567\n"
                     "4500 1 ring 1000\n12000 1 speech 3000\n15500 1 off\n",
                     5500 * 8},
        IncomingCase{"NoisyDtmf",
                     "0 1 on\n0 1 noise 14000 33 level=-22\n200 1 clip dtmf:5551234567\n2200 1 ring 1000\n"
                     "10000 1 speech 3000\n13500 1 off\n",
                     3200 * 8}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl::test
