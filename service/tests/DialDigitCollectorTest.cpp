// Dialled keys against spandsp's DTMF generator across the receiver tolerances of ITU-T Q.24
// (frequency within 1.5 %, 8 dB normal and 4 dB reverse twist, a 20 dB range of levels, line
// noise, 40 ms tones and pauses, 10 ms breaks), and the emulator's key tones against spandsp's
// receiver. Samples: int16 full scale is the QT full scale (+3.14 dBm0 sine, as in spandsp).
#include "service/DialDigitCollector.h"

#include <gtest/gtest.h>

#include <spandsp.h>

#include <cmath>
#include <string>
#include <vector>

#include "service/tests/LineSignals.h"
#include "tools/recorder-emulator/QtStreamGenerator.h"

namespace vl {
namespace {

using emu::QtStreamGenerator;
using std::chrono::milliseconds;

constexpr const char* kKeys = "1234567890*#";

using test::AddSpandspNoise;
using test::ToQt;

struct Keying {
  int level = -10;  // low group, dBm0
  int twist = 0;    // high group over low, dB
  int onMs = 50, offMs = 50;
  double lowError = 0, highError = 0;  // relative frequency error
};

// Keys at the nominal frequencies come from dtmf_tx; off-frequency pairs from tone_gen, with
// each frequency rounded away from nominal so the error is at least the one asked for.
std::vector<std::int16_t> Keys(const std::string& keys, const Keying& k) {
  std::vector<std::int16_t> pcm(800, 0);
  auto append = [&pcm](auto generate, int samples) {
    const std::size_t at = pcm.size();
    pcm.resize(at + samples);
    generate(pcm.data() + at, samples);
  };
  if (k.lowError == 0 && k.highError == 0) {
    dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
    dtmf_tx_set_level(tx, k.level, k.twist);
    dtmf_tx_set_timing(tx, k.onMs, k.offMs);
    dtmf_tx_put(tx, keys.c_str(), -1);
    append([tx](std::int16_t* out, int n) { dtmf_tx(tx, out, n); }, static_cast<int>(keys.size()) * (k.onMs + k.offMs) * 8);
    dtmf_tx_free(tx);
  } else {
    static const double row[4] = {697, 770, 852, 941}, column[3] = {1209, 1336, 1477};
    auto off = [](double hz, double e) { return static_cast<int>(e > 0 ? std::ceil(hz * (1 + e)) : std::floor(hz * (1 + e))); };
    for (char key : keys) {
      const int i = static_cast<int>(std::string("123456789*0#").find(key));
      tone_gen_descriptor_t* d = tone_gen_descriptor_init(nullptr, off(row[i / 3], k.lowError), k.level,
                                                          off(column[i % 3], k.highError), k.level + k.twist,
                                                          k.onMs, k.offMs, 0, 0, 0);
      tone_gen_state_t* g = tone_gen_init(nullptr, d);
      append([g](std::int16_t* out, int n) { tone_gen(g, out, n); }, (k.onMs + k.offMs) * 8);
      tone_gen_free(g);
      tone_gen_descriptor_free(d);
    }
  }
  pcm.resize(pcm.size() + 800, 0);
  return pcm;
}

std::string Collect(const std::vector<std::uint8_t>& samples) {
  DialDigitCollector collector;
  std::string digits;
  for (std::size_t at = 0; at < samples.size(); at += 2000) {
    collector.Collect(std::span(samples).subspan(at, std::min<std::size_t>(2000, samples.size() - at)), digits);
  }
  return digits;
}

TEST(DialDigitCollector, KeysAcrossTheReceiverTolerances) {
  int cases = 0;
  for (int level = -3; level >= -21; level -= 3) {
    for (int twist : {-8, -4, 0, 4}) {
      if (level + twist > -3) continue;  // the pair would clip
      for (double lowError : {-0.015, 0.0, 0.015}) {
        for (double highError : {-0.015, 0.0, 0.015}) {
          for (int onMs : {40, 100}) {
            for (bool noisy : {false, true}) {
              Keying k{level, twist, onMs, 40, lowError, highError};
              auto pcm = Keys(kKeys, k);
              if (noisy) AddSpandspNoise(pcm, -36, ++cases);
              EXPECT_EQ(Collect(ToQt(pcm)), kKeys)
                  << "level " << level << " twist " << twist << " errors " << lowError << "/" << highError << " on "
                  << onMs << " ms" << (noisy ? " with noise" : "");
            }
          }
        }
      }
    }
  }
}

// A tone of 40 ms is a key and one of 23 ms is not, wherever it falls against the receiver's
// blocks, on a quiet line and under noise 12 dB below a tone; a key broken for 10 ms is one key.
TEST(DialDigitCollector, ToneLengthsAtEveryAlignment) {
  struct Line {
    int level, twist;
    float noise;  // dBm0, 0 for none
  };
  for (Line line : {Line{-10, 0, 0}, Line{-10, 0, -22}, Line{-21, -8, 0}, Line{-7, 4, 0}})
    for (int shift = 0; shift < DtmfReceiver::kBlock; shift += 3) {
      auto play = [&](const Keying& k, int breakAt) {
        auto pcm = Keys("1470", k);
        pcm.insert(pcm.begin(), shift, 0);
        if (breakAt) std::fill_n(pcm.begin() + 800 + shift + breakAt, 80, 0);
        if (line.noise < 0) AddSpandspNoise(pcm, line.noise, shift);
        return Collect(ToQt(pcm));
      };
      const Keying k{.level = line.level, .twist = line.twist, .onMs = 40, .offMs = 40};
      Keying short23 = k, broken = k;
      short23.onMs = 23;
      broken.onMs = 120;
      SCOPED_TRACE(::testing::Message() << "level " << line.level << " twist " << line.twist << " noise "
                                        << line.noise << " shift " << shift);
      EXPECT_EQ(play(k, 0), "1470");
      EXPECT_EQ(play(short23, 0), "");
      EXPECT_EQ(play(broken, 400), "1470");
    }
}

TEST(DialDigitCollector, KeyStraightAfterDialToneIsFound) {
  // 1 s of 350 + 440 Hz dial tone, which the exchange stops 30 ms into the first key.
  std::vector<std::int16_t> pcm(8000 + 240);
  tone_gen_descriptor_t* d = tone_gen_descriptor_init(nullptr, 350, -13, 440, -13, 1, 0, 0, 0, 1);
  tone_gen_state_t* g = tone_gen_init(nullptr, d);
  tone_gen(g, pcm.data(), static_cast<int>(pcm.size()));
  tone_gen_free(g);
  tone_gen_descriptor_free(d);
  auto keys = Keys("47", {.level = -8, .onMs = 70, .offMs = 70});
  keys.erase(keys.begin(), keys.begin() + 800);  // its leading silence
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (8000 + i < pcm.size()) pcm[8000 + i] = static_cast<std::int16_t>(pcm[8000 + i] + keys[i]);
    else pcm.push_back(keys[i]);
  }
  EXPECT_EQ(Collect(ToQt(pcm)), "47");
}

TEST(DialDigitCollector, GivesUpFifteenSecondsAfterTheLastKey) {
  std::vector<std::uint8_t> samples = ToQt(Keys("1", {}));
  samples.resize(DialDigitCollector::kGiveUpAfter + 4000, 128);
  const auto late = ToQt(Keys("2", {}));
  samples.insert(samples.end(), late.begin(), late.end());
  DialDigitCollector collector;
  std::string digits;
  bool done = false;
  for (std::size_t at = 0; at < samples.size() && !done; at += 2000) {
    done = collector.Collect(std::span(samples).subspan(at, std::min<std::size_t>(2000, samples.size() - at)), digits);
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(digits, "1");
}

TEST(DialDigitCollector, SpeechGivesNoKeys) {
  for (int seed : {1, 2, 3}) {
    std::string error;
    auto scenario = emu::ParseQtScenario("0 1 on\n0 1 speech 20000 " + std::to_string(seed) + "\n", error);
    ASSERT_TRUE(scenario) << error;
    auto generator = QtStreamGenerator::Create(*scenario, {}, error);
    const auto speech = generator->SentAudio(0, milliseconds(0), milliseconds(20000));
    EXPECT_EQ(Collect(speech), "") << "seed " << seed;
  }
}

TEST(DialDigitCollector, FourthColumnAndSingleTonesAreNoKeys) {
  // 1633 Hz with a row (key A), and a lone row tone: no key.
  tone_gen_descriptor_t* d = tone_gen_descriptor_init(nullptr, 697, -8, 1633, -6, 100, 100, 0, 0, 0);
  tone_gen_state_t* g = tone_gen_init(nullptr, d);
  std::vector<std::int16_t> pcm(3200);
  tone_gen(g, pcm.data(), 1600);
  tone_gen_free(g);
  tone_gen_descriptor_free(d);
  d = tone_gen_descriptor_init(nullptr, 852, -6, 0, 0, 100, 100, 0, 0, 0);
  g = tone_gen_init(nullptr, d);
  tone_gen(g, pcm.data() + 1600, 1600);
  tone_gen_free(g);
  tone_gen_descriptor_free(d);
  EXPECT_EQ(Collect(ToQt(pcm)), "");
}

TEST(EmulatorKeyTones, AreReadBySpandspsReceiver) {
  std::string error;
  auto scenario = emu::ParseQtScenario(
      "0 1 on\n"
      "100 1 dtmf 0123456789*#ABCD\n"
      "3000 1 dtmf 159 on=40 off=40 level=-20 twist=-4\n",
      error);
  ASSERT_TRUE(scenario) << error;
  auto generator = QtStreamGenerator::Create(*scenario, {}, error);
  const auto samples = generator->SentAudio(0, milliseconds(0), milliseconds(4000));
  std::vector<std::int16_t> pcm;
  for (std::uint8_t x : samples) pcm.push_back(static_cast<std::int16_t>((x - 128) * 256));

  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
  dtmf_rx(rx, pcm.data(), static_cast<int>(pcm.size()));
  char keys[64] = {};
  dtmf_rx_get(rx, keys, sizeof keys - 1);
  dtmf_rx_free(rx);
  EXPECT_STREQ(keys, "0123456789*#ABCD159");
  EXPECT_EQ(Collect(samples), "0123456789*#159");
}

}  // namespace
}  // namespace vl
