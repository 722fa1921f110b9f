#include "common/audio/G711.h"

#include <gtest/gtest.h>

#include "common/audio/tests/AudioTestSupport.h"

// spandsp serves as the independent coder; its header redefines lrint for C++.
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
#undef lrint
#undef lrintf

namespace vl::audio {
namespace {

using test::TempFolder;

// Decoder output values as ITU-T G.711 tables 1 and 2 define them: A-law on a scale of 4096
// (16-bit = x8), mu-law on a scale of 8159 (16-bit = x4).
int ItuAlaw(uint8_t code) {
  const uint8_t c = code ^ 0x55;  // even bits are inverted on the line
  const int segment = (c >> 4) & 7, step = c & 0xF;
  const int magnitude = segment == 0 ? 2 * step + 1 : (2 * step + 33) << (segment - 1);
  return (c & 0x80 ? 1 : -1) * magnitude * 8;
}

int ItuMulaw(uint8_t code) {
  const uint8_t c = static_cast<uint8_t>(~code);  // all bits are inverted on the line
  const int segment = (c >> 4) & 7, step = c & 0xF;
  const int magnitude = ((2 * step + 33) << segment) - 33;
  return (code & 0x80 ? 1 : -1) * magnitude * 4;
}

TEST(G711, DecodesEveryCodeToTheValueOfTheItuTables) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(AlawToLinear(static_cast<uint8_t>(code)), ItuAlaw(static_cast<uint8_t>(code))) << code;
    EXPECT_EQ(MulawToLinear(static_cast<uint8_t>(code)), ItuMulaw(static_cast<uint8_t>(code))) << code;
  }
  // Well-known points: the smallest levels and full scale.
  EXPECT_EQ(AlawToLinear(0xD5), 8);
  EXPECT_EQ(AlawToLinear(0x55), -8);
  EXPECT_EQ(AlawToLinear(0xAA), 32256);
  EXPECT_EQ(AlawToLinear(0x2A), -32256);
  EXPECT_EQ(MulawToLinear(0xFF), 0);
  EXPECT_EQ(MulawToLinear(0x80), 32124);
  EXPECT_EQ(MulawToLinear(0x00), -32124);
  EXPECT_EQ(LinearToAlaw(0), 0xD5);
  EXPECT_EQ(LinearToMulaw(0), 0xFF);
}

// Quantisation step of a code's segment, on the scale of its table.
int AlawStep(uint8_t code) {
  const int segment = ((code ^ 0x55) >> 4) & 7;
  return segment == 0 ? 2 : 1 << segment;
}
int MulawStep(uint8_t code) {
  const int segment = (static_cast<uint8_t>(~code) >> 4) & 7;
  return 2 << segment;
}

// Every input falls into the decision interval of the level it is coded to. The tables work
// on 13-bit (A-law) and 14-bit (mu-law) magnitudes; negative inputs are folded by one's
// complement, so both signs quantise alike.
TEST(G711, CodesEverySixteenBitValueIntoTheDecisionIntervalOfItsLevel) {
  for (int x = -32768; x <= 32767; ++x) {
    const int16_t s = static_cast<int16_t>(x);
    const int folded = x < 0 ? ~x : x;

    const uint8_t a = LinearToAlaw(s);
    ASSERT_EQ(ItuAlaw(a) > 0, x >= 0) << x;
    const int m13 = folded >> 3, levelA = std::abs(ItuAlaw(a)) / 8, stepA = AlawStep(a);
    ASSERT_TRUE(m13 >= levelA - stepA / 2 && m13 < levelA + stepA / 2) << "A-law " << x;

    const uint8_t u = LinearToMulaw(s);
    ASSERT_EQ((u & 0x80) != 0, x >= 0) << x;
    const int m14 = folded >> 2, levelU = std::abs(ItuMulaw(u)) / 4, stepU = MulawStep(u);
    const bool clipped = m14 >= 8159 && levelU == 8031;
    ASSERT_TRUE(clipped || (m14 >= levelU - stepU / 2 && m14 < levelU + stepU / 2))
        << "mu-law " << x;
  }
}

// spandsp's coder is an independent implementation: A-law agrees on every value. Its mu-law
// folds negative values by two's complement where the ITU reference code takes the one's
// complement, so only the non-negative half is compared.
TEST(G711, MatchesAnIndependentCoder) {
  for (int x = -32768; x <= 32767; ++x) {
    const int16_t s = static_cast<int16_t>(x);
    ASSERT_EQ(LinearToAlaw(s), linear_to_alaw(x)) << x;
    if (x >= 0) {
      ASSERT_EQ(LinearToMulaw(s), linear_to_ulaw(x)) << x;
    }
  }
}

// ffmpeg's decoders give our values for every code.
TEST(G711, DecodesLikeAnIndependentDecoder) {
  TempFolder dir;
  std::vector<uint8_t> codes(256);
  for (int c = 0; c < 256; ++c) codes[c] = static_cast<uint8_t>(c);
  test::WriteBytes(dir / "codes", codes);
  for (const char* law : {"alaw", "mulaw"}) {
    const bool alaw = std::string(law) == "alaw";
    const std::vector<int16_t> decoded =
        test::FfmpegDecode(dir / "codes", 1, std::string("-f ") + law + " -ar 8000 -ac 1");
    ASSERT_EQ(decoded.size(), 256u);
    for (int c = 0; c < 256; ++c)
      EXPECT_EQ(decoded[c], alaw ? AlawToLinear(static_cast<uint8_t>(c))
                                 : MulawToLinear(static_cast<uint8_t>(c)))
          << law << " " << c;
  }
}

}  // namespace
}  // namespace vl::audio
