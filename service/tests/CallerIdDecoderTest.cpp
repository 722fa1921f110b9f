// The caller-ID decoders fed by the emulator's generator (written from the standards) and by
// spandsp's transmitters, across the tolerances the standards allow.
#include "service/CallerIdDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tools/recorder-emulator/CallerIdGenerator.h"

extern "C" {
#include <spandsp.h>
}

namespace vl {
namespace {

using Bytes = std::vector<std::uint8_t>;
using emu::FskSettings;
using emu::MdmfParameter;

// Half a second of quiet line, the burst, then 300 ms of quiet line, as the post-buffer holds it.
Bytes LineAudio(std::span<const std::uint8_t> message, const FskSettings& s = {}, double noise = 0,
                std::uint32_t seed = 1) {
  std::vector<double> x = emu::Silence(500);
  emu::Append(x, emu::FskCallerIdSignal(message, s));
  emu::Append(x, emu::Silence(300));
  if (noise > 0) emu::AddWhiteNoise(x, noise, seed);
  return emu::ToQtSamples(x);
}

Bytes Mdmf(std::string_view number, std::string_view name = "SMITH JOHN") {
  const MdmfParameter p[] = {{emu::kMdmfDateTime, "12250930"}, {emu::kMdmfNumber, std::string(number)},
                             {emu::kMdmfName, std::string(name)}};
  return emu::MdmfMessage(p);
}

Bytes WithChecksum(Bytes message) {
  message.push_back(emu::CallerIdChecksum(message));
  return message;
}

Bytes Sdmf(std::string_view number) { return emu::SdmfMessage("12250930", number); }

std::string FirstPass(const Bytes& audio) { return RunFskPass(audio, FskMidLevel(audio), -1).text; }

// The standard allows the sender 1 % on the bit rate; the tones are taken 1.5 % off either
// way, and the burst may begin anywhere within a sample.
TEST(FskCallerId, DecodesAcrossRateToneAndAlignmentWithNoise) {
  const std::pair<double, double> toneErrors[] = {{0, 0}, {0.015, -0.015}, {-0.015, 0.015}, {0.015, 0.015}, {-0.015, -0.015}};
  const std::string numbers[] = {"5551234567", "0987654321", "8005550199"};
  std::uint32_t seed = 0;
  for (bool sdmf : {true, false})
    for (double rate : {1188.0, 1200.0, 1212.0})
      for (auto [markError, spaceError] : toneErrors)
        for (int k = 0; k < 24; ++k) {
          const std::string& number = numbers[k % 3];
          FskSettings s;
          s.bitRate = rate;
          s.markHz = 1200 * (1 + markError);
          s.spaceHz = 2200 * (1 + spaceError);
          s.startDelay = k / 24.0;
          s.startPhase = 1.3 * k;
          const Bytes audio = LineAudio(sdmf ? Sdmf(number) : Mdmf(number), s, 0.02, ++seed);
          SCOPED_TRACE(::testing::Message() << (sdmf ? "SDMF" : "MDMF") << " rate " << rate << " mark "
                                            << markError << " space " << spaceError << " k " << k);
          ASSERT_EQ(DecodeFskCallerId(audio), number);
          // An SDMF number never frames completely, so the first pass must read it alone.
          if (sdmf) {
            ASSERT_EQ(FirstPass(audio), "c" + number);
          }
        }
}

TEST(FskCallerId, IdleMarksBetweenWordsAndLevels) {
  struct Case {
    int marksBetweenWords;
    double amplitude, noise;
  };
  for (Case c : {Case{10, 0.25, 0.01}, Case{3, 0.6, 0.02}, Case{0, 0.08, 0.003}, Case{0, 0.9, 0.02}})
    for (double rate : {1188.0, 1212.0})
      for (int k : {0, 7, 13, 19}) {
        FskSettings s;
        s.bitRate = rate;
        s.startDelay = k / 24.0;
        s.marksBetweenWords = c.marksBetweenWords;
        s.amplitude = c.amplitude;
        EXPECT_EQ(DecodeFskCallerId(LineAudio(Sdmf("4951234567"), s, c.noise, k)), "4951234567")
            << c.marksBetweenWords << " " << c.amplitude << " " << rate << " " << k;
        EXPECT_EQ(DecodeFskCallerId(LineAudio(Mdmf("4951234567"), s, c.noise, k)), "4951234567")
            << c.marksBetweenWords << " " << c.amplitude << " " << rate << " " << k;
      }
}

TEST(FskCallerId, MessageFraming) {
  const MdmfParameter absent[] = {{emu::kMdmfDateTime, "12250930"}, {emu::kMdmfNumberAbsent, "P"},
                                  {emu::kMdmfNameAbsent, "P"}};
  struct Case {
    const char* what;
    Bytes message;
    const char* number;
  };
  const Case cases[] = {
      {"MDMF ten digits", Mdmf("5551234567"), "5551234567"},
      {"MDMF twelve digits", Mdmf("495551234567"), "495551234567"},
      {"MDMF seven digits", Mdmf("5551234"), "5551234"},
      {"MDMF six digits", Mdmf("551234"), "551234"},
      {"MDMF three digits", Mdmf("112"), "112"},
      {"MDMF four digits", Mdmf("1234"), ""},
      {"MDMF five digits", Mdmf("12345"), ""},
      {"MDMF eight digits", Mdmf("55512345"), ""},
      {"MDMF nine digits", Mdmf("555123456"), ""},
      {"MDMF fifty digits", Mdmf(std::string(50, '7')), ""},
      {"MDMF number withheld", emu::MdmfMessage(absent), ""},
      {"SDMF ten digits", Sdmf("6095551212"), "6095551212"},
      {"SDMF seven digits", Sdmf("5551234"), "5551234"},
      // Its checksum is the character '9', which must not join the number.
      {"SDMF checksum a digit", Sdmf("5550089999"), "5550089999"},
      {"SDMF private", Sdmf("P"), ""},
      {"message waiting", WithChecksum({0x06, 0x03, 0x42, 0x42, 0x42}), ""},
  };
  for (const Case& c : cases)
    for (int k : {0, 5, 11, 17}) {
      FskSettings s;
      s.startDelay = k / 24.0;
      EXPECT_EQ(DecodeFskCallerId(LineAudio(c.message, s)), c.number) << c.what << " k " << k;
    }
}

TEST(FskCallerId, SdmfDigitsStopAtTheMessageEnd) {
  // Line noise after the burst decodes to characters of its own; none may reach the number.
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    FskSettings s;
    s.startDelay = (seed % 24) / 24.0;
    s.trailingMarkBits = 0;
    std::vector<double> x = emu::Silence(500);
    emu::Append(x, emu::FskCallerIdSignal(Sdmf("5550089999"), s));
    std::vector<double> tail = emu::Silence(200);
    emu::AddWhiteNoise(tail, 0.15, seed);
    emu::Append(x, tail);
    EXPECT_EQ(DecodeFskCallerId(emu::ToQtSamples(x)), "5550089999") << seed;
  }
}

TEST(FskCallerId, CutBurstKeepsTheDigitsReadSoFar) {
  Bytes audio = LineAudio(Mdmf("5551234567"));
  // Cut inside the fifth digit: 500 ms lead, 480 preamble bits, 14 words before the digits.
  audio.resize(4000 + static_cast<std::size_t>((480 + (14 + 4) * 10 + 3) * 8000.0 / 1200));
  EXPECT_EQ(DecodeFskCallerId(audio), "5551");
}

TEST(FskCallerId, NothingInSilenceNoiseOrTinyBuffers) {
  EXPECT_EQ(DecodeFskCallerId({}), "");
  const Bytes one = {200};
  EXPECT_EQ(DecodeFskCallerId(one), "");
  EXPECT_EQ(DecodeFskCallerId(Bytes(56000, 128)), "");
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    std::vector<double> x(56000, 0.0);
    emu::AddWhiteNoise(x, 0.2, seed);
    EXPECT_EQ(DecodeFskCallerId(emu::ToQtSamples(x)), "") << seed;
  }
  // Arbitrary bytes of any length, for the sanitizers.
  std::mt19937 gen(9);
  for (std::size_t size : {2u, 239u, 240u, 241u, 3001u, 56000u}) {
    Bytes x(size);
    for (auto& b : x) b = static_cast<std::uint8_t>(gen());
    DecodeFskCallerId(x);
    ScanDtmfCallerId(x);
  }
  // The mark signal alone arms the decoder, but no character follows.
  FskSettings s;
  EXPECT_EQ(DecodeFskCallerId(LineAudio({}, s)), "");
}

TEST(FskCallerId, MidLevelOfTheFirstQuietStretch) {
  EXPECT_EQ(FskMidLevel(Bytes(2000, 128)), 127);  // too short: the default
  // The stretch sum leaves out its first and last samples but divides by length - 1.
  EXPECT_EQ(FskMidLevel(Bytes(4000, 128)), 127);
  Bytes x(10000, 0);
  for (std::size_t i = 0; i < 1000; ++i) x[i] = i % 2 ? 40 : 220;  // loud, no stretch
  for (std::size_t i = 1000; i < 10000; ++i) x[i] = i % 2 ? 150 : 154;
  // Reference x[1000] = 154, stretch 1001..9999: (4499 x 150 + 4498 x 154) / 8998 = 151.99...
  EXPECT_EQ(FskMidLevel(x), 151);
  // Samples more than 4 from the one before the stretch end it; a later stretch counts.
  for (std::size_t i = 1000; i < 3500; ++i) x[i] = 100 + (i % 3 == 0 ? 5 : 0);
  for (std::size_t i = 3500; i < 10000; ++i) x[i] = 60;
  EXPECT_EQ(FskMidLevel(x), 59);
}

// Bursts a few sample steps high: 0.03 and 0.02 of full scale are -27 and -31 dBm0, 3.8 and
// 2.6 steps of the 8-bit samples at their peaks, where the quantisation is their main noise.
TEST(FskCallerId, WeakBurstsDecode) {
  for (double amplitude : {0.03, 0.02})
    for (bool sdmf : {true, false})
      for (double rate : {1188.0, 1200.0, 1212.0})
        for (int k : {0, 4, 9, 15, 20}) {
          FskSettings s;
          s.bitRate = rate;
          s.amplitude = amplitude;
          s.startDelay = k / 24.0;
          s.startPhase = 0.5 * k;
          const Bytes audio = LineAudio(sdmf ? Sdmf("5551234567") : Mdmf("5551234567"), s);
          EXPECT_EQ(DecodeFskCallerId(audio), "5551234567") << amplitude << " " << sdmf << " " << rate << " " << k;
        }
}

// spandsp's Bell 202 CLASS transmitter, from its default preamble to its postamble.
std::vector<double> SpandspClassBurst(const Bytes& messageWithoutChecksum) {
  adsi_tx_state_t* tx = adsi_tx_init(nullptr, ADSI_STANDARD_CLASS);
  adsi_tx_put_message(tx, messageWithoutChecksum.data(), static_cast<int>(messageWithoutChecksum.size()));
  std::vector<double> out;
  std::int16_t block[160];
  for (int n; (n = adsi_tx(tx, block, 160)) > 0;)
    for (int i = 0; i < n; ++i) out.push_back(block[i] / 32768.0);
  adsi_tx_free(tx);
  return out;
}

TEST(FskCallerId, DecodesSpandspsTransmitter) {
  const Bytes sdmf = Sdmf("6095551212"), mdmf = Mdmf("5551234567");
  const Bytes messages[] = {Bytes(sdmf.begin(), sdmf.end() - 1), Bytes(mdmf.begin(), mdmf.end() - 1)};
  const std::string numbers[] = {"6095551212", "5551234567"};
  const std::vector<double> bursts[] = {SpandspClassBurst(messages[0]), SpandspClassBurst(messages[1])};
  ASSERT_GT(bursts[0].size(), 3000u);
  for (int m = 0; m < 2; ++m)
    for (double gain : {0.5, 1.0, 2.0, 5.0})
      for (int lead = 0; lead < 8; ++lead) {
        std::vector<double> x(4000 + lead, 0.0);
        for (double v : bursts[m]) x.push_back(gain * v);
        emu::Append(x, emu::Silence(200));
        emu::AddWhiteNoise(x, 0.004 * gain, 50 + lead);
        const Bytes audio = emu::ToQtSamples(x);
        EXPECT_EQ(DecodeFskCallerId(audio), numbers[m]) << m << " " << gain << " " << lead;
        if (m == 0) {
          EXPECT_EQ(FirstPass(audio), "c" + numbers[m]) << gain << " " << lead;
        }
      }
}

std::vector<double> Dtmf(std::string_view keys, emu::DtmfSettings s = {}) {
  std::vector<double> x = emu::Silence(100);
  emu::Append(x, emu::DtmfSignal(keys, s));
  return x;
}

TEST(DtmfCallerId, ScanFindsDigitsAcrossTolerances) {
  struct Case {
    double amplitude, twistDb, frequencyError, toneMs, pauseMs, noise;
  };
  const Case cases[] = {
      {0.35, 0, 0, 60, 60, 0},     {0.4, 3, 0.015, 60, 60, 0.01}, {0.45, -3, -0.015, 70, 50, 0.01},
      {0.35, 2, 0.01, 100, 20, 0}, {0.5, 0, 0, 60, 60, 0.01},
  };
  for (const Case& c : cases) {
    std::vector<double> x = Dtmf("A0123456789*#C", {c.toneMs, c.pauseMs, c.amplitude, c.twistDb, c.frequencyError});
    if (c.noise > 0) emu::AddWhiteNoise(x, c.noise, 3);
    EXPECT_EQ(ScanDtmfCallerId(emu::ToQtSamples(x)), "0123456789*#") << c.amplitude << " " << c.twistDb;
  }
}

TEST(DtmfCallerId, ScanKeepsOnlyLongEndedTones) {
  // Four 60 ms tones with 60 ms of quiet line between them.
  EXPECT_EQ(ScanDtmfCallerId(emu::ToQtSamples(Dtmf("4821"))), "4821");
  // Start and end keys of the DTMF caller-ID formats give no digit.
  EXPECT_EQ(ScanDtmfCallerId(emu::ToQtSamples(Dtmf("D5551234C"))), "5551234");
  // A tone the buffer cuts is not reported.
  Bytes cut = emu::ToQtSamples(Dtmf("12"));
  cut.resize(cut.size() - 480 - 40);
  EXPECT_EQ(ScanDtmfCallerId(cut), "1");
  // Caller ID shares the dialled-digit receiver: 40 ms tones count, 23 ms tones do not, and
  // neither do tones below -34 dBm0 (here -39 dBm0, about one step of the 8-bit samples).
  emu::DtmfSettings s;
  s.toneMs = 40;
  EXPECT_EQ(ScanDtmfCallerId(emu::ToQtSamples(Dtmf("1234", s))), "1234");
  s.toneMs = 23;
  EXPECT_EQ(ScanDtmfCallerId(emu::ToQtSamples(Dtmf("1234", s))), "");
  s = {};
  s.lowAmplitude = 0.008;
  EXPECT_EQ(ScanDtmfCallerId(emu::ToQtSamples(Dtmf("1234", s))), "");
  EXPECT_EQ(ScanDtmfCallerId({}), "");
}

TEST(DtmfCallerId, ScanReadsSpandspsTransmitter) {
  dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
  dtmf_tx_set_level(tx, -4, 0);
  dtmf_tx_set_timing(tx, 70, 70);
  dtmf_tx_put(tx, "A495123456789*#C", -1);
  std::vector<double> x = emu::Silence(50);
  std::int16_t block[160];
  for (int n; (n = dtmf_tx(tx, block, 160)) > 0;)
    for (int i = 0; i < n; ++i) x.push_back(block[i] / 32768.0);
  dtmf_tx_free(tx);
  emu::Append(x, emu::Silence(50));
  EXPECT_EQ(ScanDtmfCallerId(emu::ToQtSamples(x)), "495123456789*#");
}

}  // namespace
}  // namespace vl
