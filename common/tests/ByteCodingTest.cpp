#include "common/ByteCoding.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

using namespace std::string_literals;

TEST(ByteCoding, WritersPutTheGoldenBytes) {
  std::string s;
  PutLe16(s, 0x1234);
  PutLe32(s, 0xA1B2C3D4);
  PutBe16(s, 5000);
  EXPECT_EQ(s, "\x34\x12\xD4\xC3\xB2\xA1\x13\x88"s);

  std::vector<std::uint8_t> v;
  PutLe16(v, 0xFFFF);
  PutLe32(v, 1);
  EXPECT_EQ(v, (std::vector<std::uint8_t>{0xFF, 0xFF, 1, 0, 0, 0}));

  std::uint8_t place[6] = {};
  EncodeLe32(place, 0x01020304);
  EncodeBe16(place + 4, 0xABCD);
  EXPECT_EQ(std::vector<std::uint8_t>(place, place + 6),
            (std::vector<std::uint8_t>{4, 3, 2, 1, 0xAB, 0xCD}));
  EXPECT_EQ(DecodeLe32(place), 0x01020304u);
  EXPECT_EQ(DecodeLe16(place), 0x0304u);
  EXPECT_EQ(DecodeBe16(place + 4), 0xABCDu);
}

TEST(ByteCoding, ReaderTakesFieldsInOrderAndSignedOnesAsTwosComplement) {
  const std::string bytes = "\x07\x34\x12\xFE\xFF\xFF\xFF\x13\x88RIFFtail"s;
  ByteReader r(bytes);
  std::uint8_t b = 0;
  std::uint16_t le = 0, be = 0;
  std::int32_t minusTwo = 0;
  std::string_view rest;
  ASSERT_TRUE(r.U8(b) && r.Le16(le) && r.Le32(minusTwo) && r.Be16(be));
  EXPECT_EQ(b, 7);
  EXPECT_EQ(le, 0x1234);
  EXPECT_EQ(minusTwo, -2);
  EXPECT_EQ(be, 5000);
  EXPECT_FALSE(r.Expect("WAVE"));
  EXPECT_EQ(r.Offset(), 9u);  // a failed Expect reads nothing
  EXPECT_TRUE(r.Expect("RIFF"));
  ASSERT_TRUE(r.Bytes(4, rest));
  EXPECT_EQ(rest, "tail");
  EXPECT_TRUE(r.AtEnd());
}

// A read succeeds exactly when its bytes remain; a failed one leaves the offset alone.
TEST(ByteCoding, ReaderNeverReadsPastTheEnd) {
  const std::string three = "abc";
  for (std::size_t skip = 0; skip <= three.size(); ++skip) {
    const std::size_t left = three.size() - skip;
    auto at = [&] {
      ByteReader r(three);
      EXPECT_TRUE(r.Skip(skip));
      return r;
    };
    std::uint8_t u8;
    std::uint16_t u16;
    std::int16_t i16;
    std::uint32_t u32;
    std::int32_t i32;
    std::span<const std::uint8_t> span;
    EXPECT_EQ(at().U8(u8), left >= 1);
    EXPECT_EQ(at().Le16(u16), left >= 2);
    EXPECT_EQ(at().Le16(i16), left >= 2);
    EXPECT_EQ(at().Be16(u16), left >= 2);
    ByteReader r = at();
    EXPECT_FALSE(r.Le32(u32));
    EXPECT_FALSE(r.Le32(i32));
    EXPECT_FALSE(r.Bytes(left + 1, span));
    EXPECT_FALSE(r.Skip(left + 1));
    EXPECT_EQ(r.Offset(), skip);
    EXPECT_EQ(r.Remaining(), left);
  }
  const std::uint8_t raw[] = {1, 2};
  ByteReader fromSpan{std::span<const std::uint8_t>(raw)};
  std::uint16_t v = 0;
  EXPECT_TRUE(fromSpan.Le16(v));
  EXPECT_EQ(v, 0x0201);
  EXPECT_FALSE(fromSpan.Le16(v));
}

}  // namespace
}  // namespace vl
