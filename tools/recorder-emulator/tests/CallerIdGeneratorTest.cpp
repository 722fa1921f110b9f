// The generator against the standards' own examples and against spandsp's receivers, which
// share no code with the service's decoder.
#include "tools/recorder-emulator/CallerIdGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace vl::emu {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::vector<std::int16_t> ToPcm16(std::span<const double> signal) {
  std::vector<std::int16_t> pcm;
  for (double v : signal) pcm.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767)));
  return pcm;
}

// Every message spandsp's Bell 202 CLASS receiver accepts (checksum good), without the checksum.
std::vector<Bytes> SpandspClassMessages(std::span<const double> signal) {
  std::vector<Bytes> got;
  auto put = [](void* user, const std::uint8_t* msg, int len) {
    if (len > 0) static_cast<std::vector<Bytes>*>(user)->emplace_back(msg, msg + len);
  };
  adsi_rx_state_t* rx = adsi_rx_init(nullptr, ADSI_STANDARD_CLASS, put, &got);
  auto pcm = ToPcm16(signal);
  adsi_rx(rx, pcm.data(), static_cast<int>(pcm.size()));
  adsi_rx_free(rx);
  return got;
}

std::string SpandspDtmf(std::span<const double> signal) {
  std::string digits;
  auto put = [](void* user, const char* d, int len) { static_cast<std::string*>(user)->append(d, len); };
  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, put, &digits);
  auto pcm = ToPcm16(signal);
  dtmf_rx(rx, pcm.data(), static_cast<int>(pcm.size()));
  dtmf_rx_free(rx);
  return digits;
}

std::vector<double> Burst(std::span<const std::uint8_t> message, const FskSettings& s) {
  std::vector<double> out = Silence(200);
  Append(out, FskCallerIdSignal(message, s));
  Append(out, Silence(100));
  return out;
}

TEST(CallerIdMessage, SdmfMatchesTheStandardsExample) {
  // 30 September 12:24, 609 555 1212.
  Bytes expected = {0x04, 0x12};
  for (std::uint8_t b : Ascii("093012246095551212")) expected.push_back(b);
  expected.push_back(0x51);
  EXPECT_EQ(SdmfMessage("09301224", "6095551212"), expected);
}

TEST(CallerIdMessage, MdmfFramesEachParameterAndSumsToZero) {
  const MdmfParameter params[] = {{kMdmfDateTime, "12250930"}, {kMdmfNumber, "5551234567"},
                                  {kMdmfName, "SMITH JOHN"}, {kMdmfNameAbsent, "P"}};
  Bytes m = MdmfMessage(params);
  ASSERT_EQ(m.size(), 2u + (2 + 8) + (2 + 10) + (2 + 10) + (2 + 1) + 1);
  EXPECT_EQ(m[0], 0x80);
  EXPECT_EQ(m[1], m.size() - 3);
  EXPECT_EQ(Bytes(m.begin() + 2, m.begin() + 4), (Bytes{0x01, 0x08}));
  EXPECT_EQ(Bytes(m.begin() + 12, m.begin() + 14), (Bytes{0x02, 0x0A}));
  EXPECT_EQ(Bytes(m.begin() + 24, m.begin() + 26), (Bytes{0x07, 0x0A}));
  EXPECT_EQ(Bytes(m.end() - 4, m.end() - 1), (Bytes{0x08, 0x01, 'P'}));
  EXPECT_EQ(std::accumulate(m.begin(), m.end(), 0u) & 0xFF, 0u);

  EXPECT_THROW(SdmfMessage("0930", "123"), std::invalid_argument);
  const MdmfParameter huge[] = {{kMdmfName, std::string(200, 'A')}, {kMdmfNumber, std::string(60, '1')}};
  EXPECT_THROW(MdmfMessage(huge), std::invalid_argument);
}

TEST(CallerIdBurst, SeizureMarksAndWordFraming) {
  FskSettings s;
  s.marksBetweenWords = 3;
  s.trailingMarkBits = 4;
  const Bytes message = {0x04, 0xA5};
  Bytes bits = FskBurstBits(message, s);
  ASSERT_EQ(bits.size(), 300u + 180u + 2 * (10 + 3) + 4);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(bits[i], i & 1) << i;
  for (int i = 300; i < 480; ++i) ASSERT_EQ(bits[i], 1) << i;
  // 0xA5 least significant bit first between a start 0 and a stop 1.
  EXPECT_EQ(Bytes(bits.begin() + 493, bits.begin() + 503), (Bytes{0, 1, 0, 1, 0, 0, 1, 0, 1, 1}));
  EXPECT_EQ(Bytes(bits.end() - 7, bits.end()), Bytes(7, 1));
}

TEST(CallerIdBurst, PhaseContinuousAtAnySubSampleStart) {
  FskSettings s;
  s.amplitude = 0.5;
  s.startDelay = 0.375;
  s.startPhase = 1.0;
  s.seizureBits = 0;
  s.markBits = 0;
  s.trailingMarkBits = 0;
  const Bytes bits = {1, 0, 0, 1, 0, 1, 1, 0};
  std::vector<double> x = FskSignal(bits, s);
  const double bitSamples = 8000.0 / 1200;
  ASSERT_EQ(x.size(), static_cast<std::size_t>(std::ceil(0.375 + 8 * bitSamples)));
  EXPECT_EQ(x[0], 0.0);  // before the first bit
  // Inside the first (mark) bit the sample is the carrier at its exact time.
  EXPECT_NEAR(x[3], 0.5 * std::sin(1.0 + 2 * std::numbers::pi * 1200 * (3 - 0.375) / 8000), 1e-12);
  // No jump anywhere: a step never exceeds what the faster tone can do in one sample.
  const double maxStep = 0.5 * 2 * std::sin(std::numbers::pi * 2200 / 8000) + 1e-9;
  for (std::size_t n = 1; n + 1 < x.size(); ++n) ASSERT_LE(std::abs(x[n + 1] - x[n]), maxStep) << n;
}

// spandsp's receiver takes every burst the standard's tolerances allow.
TEST(CallerIdBurst, SpandspReceivesSdmfAndMdmfAcrossTolerances) {
  const MdmfParameter mdmf[] = {{kMdmfDateTime, "12250930"}, {kMdmfNumber, "5551234567"}, {kMdmfName, "SMITH JOHN"}};
  const MdmfParameter absent[] = {{kMdmfDateTime, "01010000"}, {kMdmfNumberAbsent, "P"}, {kMdmfNameAbsent, "O"}};
  const Bytes messages[] = {SdmfMessage("12250930", "5551234567"), MdmfMessage(mdmf), MdmfMessage(absent)};
  int burst = 0;
  for (const Bytes& message : messages)
    for (double rate : {1188.0, 1200.0, 1212.0})
      for (double toneError : {-0.015, 0.015})
        for (int k = 0; k < 24; ++k) {
          FskSettings s;
          s.bitRate = rate;
          s.markHz = 1200 * (1 + toneError);
          s.spaceHz = 2200 * (1 - toneError);
          s.startDelay = k / 24.0;
          s.startPhase = 0.7 * k;
          std::vector<double> x = Burst(message, s);
          AddWhiteNoise(x, 0.01, ++burst);
          auto got = SpandspClassMessages(x);
          ASSERT_EQ(got.size(), 1u) << rate << " " << toneError << " " << k;
          EXPECT_EQ(got[0], Bytes(message.begin(), message.end() - 1)) << rate << " " << toneError << " " << k;
        }
}

TEST(CallerIdBurst, SpandspRejectsABadChecksum) {
  Bytes message = SdmfMessage("12250930", "5551234567");
  message.back() ^= 1;
  EXPECT_TRUE(SpandspClassMessages(Burst(message, {})).empty());
}

TEST(Dtmf, SpandspReceivesEveryKeyAcrossLevelsAndTwist) {
  struct Case {
    double amplitude, twistDb, frequencyError, toneMs, pauseMs;
  };
  // spandsp's receiver is narrower in frequency than Q.24 asks, so the offsets stay at 1 %.
  const Case cases[] = {
      {0.35, 0, 0, 60, 60},   {0.1, 3, 0, 60, 60},       {0.3, -3, 0, 50, 50},
      {0.2, 0, 0.01, 70, 50},  {0.2, 0, -0.01, 70, 50}, {0.08, 2, 0.01, 45, 45},
  };
  for (const Case& c : cases) {
    DtmfSettings s{c.toneMs, c.pauseMs, c.amplitude, c.twistDb, c.frequencyError};
    std::vector<double> x = Silence(50);
    Append(x, DtmfSignal("0123456789*#ABCD", s));
    AddWhiteNoise(x, c.amplitude / 30, 11);
    EXPECT_EQ(SpandspDtmf(x), "0123456789*#ABCD") << c.amplitude << " " << c.twistDb << " " << c.frequencyError;
  }
}

TEST(Dtmf, TimingAndKeys) {
  DtmfSettings s;
  s.toneMs = 50;
  s.pauseMs = 30;
  std::vector<double> x = DtmfSignal("1#", s);
  ASSERT_EQ(x.size(), 2u * (400 + 240));
  EXPECT_EQ(x[400], 0.0);
  EXPECT_NE(x[641], 0.0);
  EXPECT_THROW(DtmfSignal("12E", s), std::invalid_argument);
}

TEST(Noise, SeededGaussianOfTheGivenRms) {
  std::vector<double> a(100000, 0.0), b(100000, 0.0), c(100000, 0.0);
  AddWhiteNoise(a, 0.1, 5);
  AddWhiteNoise(b, 0.1, 5);
  AddWhiteNoise(c, 0.1, 6);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  double sum = 0, squares = 0;
  int beyond3Sigma = 0;
  for (double v : a) {
    sum += v;
    squares += v * v;
    beyond3Sigma += std::abs(v) > 0.3;
  }
  EXPECT_NEAR(sum / a.size(), 0.0, 0.002);
  EXPECT_NEAR(std::sqrt(squares / a.size()), 0.1, 0.002);
  EXPECT_NEAR(beyond3Sigma / 100000.0, 0.0027, 0.001);  // Gaussian, not uniform
}

TEST(QtSamples, RestAt128AndNeverTheFrameMarker) {
  const std::vector<double> in = {0.0, 0.5, -0.5, -1.0, -2.0, 0.98, 1.0, 3.0, 0.01, -0.01};
  const Bytes expected = {128, 192, 64, 0, 0, 253, 253, 253, 129, 127};
  EXPECT_EQ(ToQtSamples(in), expected);
}

}  // namespace
}  // namespace vl::emu
