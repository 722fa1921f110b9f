#include "common/FrameReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/MakerAddress.h"

namespace vl {
namespace {

TEST(FrameReader, ReadsWhatWasCapturedAndRefusesEveryFieldThatRunsPastIt) {
  const std::vector<std::uint8_t> bytes{0x08, 0x06, 'Q', 'M', 'S', '-', 0x13, 0xC4};
  FrameReader r(bytes);
  EXPECT_EQ(r.U8(0), 0x08);
  EXPECT_EQ(r.Be16(6), 5060);
  EXPECT_TRUE(r.Equals(2, "QMS-"));
  EXPECT_EQ(r.From(6).size(), 2u);

  // A field that ends one byte past the capture, or starts past it, or whose size would wrap.
  EXPECT_EQ(r.U8(8), std::nullopt);
  EXPECT_EQ(r.Be16(7), std::nullopt);
  EXPECT_EQ(r.Bytes(4, 5), std::nullopt);
  EXPECT_EQ(r.Bytes(1, SIZE_MAX), std::nullopt);
  EXPECT_EQ(r.Bytes(SIZE_MAX, 1), std::nullopt);
  EXPECT_FALSE(r.Equals(6, std::string_view("\x13\xC4\x00", 3)));
  EXPECT_TRUE(r.From(8).empty());
  EXPECT_TRUE(r.From(100).empty());
  ASSERT_TRUE(r.Bytes(8, 0));  // an empty field at the end is there

  FrameReader empty({});
  EXPECT_EQ(empty.U8(0), std::nullopt);
  EXPECT_FALSE(empty.Equals(0, "x"));
}

TEST(MakerAddress, FamiliesDifferAndTheNumberEndsTheAddress) {
  auto qms = MakerHardwareAddress(kQmsFamilyByte, 0x1234);
  EXPECT_EQ(qms[4], 0x12);
  EXPECT_EQ(qms[5], 0x34);
  EXPECT_TRUE(IsMakerAddressOf(qms, kQmsFamilyByte));
  EXPECT_FALSE(IsMakerAddressOf(qms, kQ7yFamilyByte));
  auto other = qms;
  other[0] ^= 1;
  EXPECT_FALSE(IsMakerAddressOf(other, kQmsFamilyByte));
  EXPECT_FALSE(IsMakerAddressOf(std::span(qms).first(3), kQmsFamilyByte));
}

}  // namespace
}  // namespace vl
