// The signalling decoder of QB and QBX recorders: its bit-level building blocks, and whole
// channels fed with what the recorder emulator's encoder sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/QbSignalDecoder.h"
#include "tools/recorder-emulator/DigitalStreamGenerator.h"

namespace vl {
namespace {

using emu::DigitalStreamGenerator;

TEST(QbSignalBits, AlignmentCharacterAndCode) {
  // 0x7E repeated: the last match is bit 7, so 8, which is 0.
  EXPECT_EQ(FindAlignment(0x7E, 0x7E), 0);
  EXPECT_EQ(FindAlignment(0x00, 0x00), -1);
  // Bits 0..5 of the previous byte are ones, bit 6 a zero.
  EXPECT_EQ(FindAlignment(0xBF, 0x00), 7);
  // Six ones across the two bytes (previous bits 4..7, current bits 0..1), a zero at bit 2.
  EXPECT_EQ(FindAlignment(0xF0, 0x03), 3);
  // Nothing in previous and current; found by the double walk over the previous byte
  // (bits 5..7 and 0..2 are ones, bit 3 a zero).
  EXPECT_EQ(FindAlignment(0xE7, 0x00), 4);

  EXPECT_EQ(ExtractCharacter(0x00, 0x0F, 0), 0xF0);
  EXPECT_EQ(ExtractCharacter(0x01, 0x00, 1), 0x01);
  EXPECT_EQ(ExtractCharacter(0x00, 0x01, 0), 0x80);

  auto code = [](std::uint8_t character) {
    return ExtractCode(0, DigitalStreamGenerator::SignalByte(character), 0);
  };
  EXPECT_EQ(code('/'), 30);
  EXPECT_EQ(code('A'), 0);
  EXPECT_EQ(code(0x85), 5);
  EXPECT_EQ(code(31), 31);
}

// A character split over two bytes at every boundary comes back whole.
TEST(QbSignalBits, EveryBoundaryCarriesTheCharacter) {
  for (int offset = 0; offset < 8; ++offset) {
    for (int c : {0x00, 0x18, int{'p'}, int{'7'}, 0xA5, 0xFF}) {
      // The character's first `offset` bits end the previous byte, the rest start the current
      // one; the earliest bit of a byte is bit 7 and characters go out low bit first.
      std::uint8_t previous = 0, current = 0;
      for (int i = 0; i < 8; ++i) {
        const int bit = (c >> i) & 1;
        if (i < offset)
          previous |= static_cast<std::uint8_t>(bit << (offset - 1 - i));
        else
          current |= static_cast<std::uint8_t>(bit << (7 - (i - offset)));
      }
      EXPECT_EQ(ExtractCharacter(previous, current, offset), c) << offset << " " << c;
    }
  }
}

class QbSignalling : public ::testing::Test {
 protected:
  QbSignalDecoder decoder_{[this](const DchRecord& r) { written_.push_back(r); }};
  std::vector<DchRecord> written_;

  void Idle(int frames, std::uint8_t a = DigitalStreamGenerator::kSignalIdle) {
    for (int i = 0; i < frames; ++i) decoder_.HandleSignalling(a, DigitalStreamGenerator::kSignalIdle);
  }
  void Send(const std::string& text) {
    for (char c : text)
      decoder_.HandleSignalling(DigitalStreamGenerator::SignalByte(static_cast<std::uint8_t>(c)),
                                DigitalStreamGenerator::kSignalIdle);
  }
};

TEST_F(QbSignalling, TextsAndCodeMakeOneRecordAndEachLaterCompletionAnother) {
  Idle(30);
  Send("p123x");
  Send("l45x");
  EXPECT_TRUE(written_.empty());  // no code yet
  Send("\x18" "abc\x07");
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0], (DchRecord{7, "123", "45"}));
  // The fields stay: a new code writes again with the same texts; a code of 0 never writes.
  Send("\x18" "abc/");
  Send("\x18" "abcA");
  ASSERT_EQ(written_.size(), 2u);
  EXPECT_EQ(written_[1], (DchRecord{30, "123", "45"}));
  // Idle long enough resets the channel: the texts are gone.
  Idle(30);
  Send("\x18" "abc\x07");
  EXPECT_EQ(written_.size(), 2u);
}

TEST_F(QbSignalling, CodeFirstThenTheTextThatCompletesWrites) {
  Idle(30);
  Send("p9x\x18" "abc\x03" "l12");
  EXPECT_TRUE(written_.empty());
  Send("x");
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0], (DchRecord{3, "9", "12"}));
}

TEST_F(QbSignalling, ALaterMarkerEndsCollectionAndTheFirstDigitsStay) {
  Idle(30);
  Send("p12p34x");
  Send("l5x\x18" "abc\x01");
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0].firstText, "12");
}

TEST_F(QbSignalling, NothingIsDecodedBeforeAnIdleStretchAndTheFirstPairIsSkipped) {
  // From the start, without 22 equal frames, no boundary is known.
  Send("p123xl45x\x18" "abc\x07");
  EXPECT_TRUE(written_.empty());
  // 21 frames of one byte after the first (skipped) pair are one short of an idle stretch.
  QbSignalDecoder fresh([this](const DchRecord& r) { written_.push_back(r); });
  for (int i = 0; i < 22; ++i) fresh.HandleSignalling(0x7E, 0x7E);
  for (char c : std::string("p1xl2x\x18" "abc\x07"))
    fresh.HandleSignalling(DigitalStreamGenerator::SignalByte(static_cast<std::uint8_t>(c)), 0x7E);
  EXPECT_TRUE(written_.empty());
  // Channel B decodes on its own.
  QbSignalDecoder b([this](const DchRecord& r) { written_.push_back(r); });
  for (int i = 0; i < 30; ++i) b.HandleSignalling(0x11, 0x7E);
  for (char c : std::string("p1xl2x\x18" "abc\x07"))
    b.HandleSignalling(0x11, DigitalStreamGenerator::SignalByte(static_cast<std::uint8_t>(c)));
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0], (DchRecord{7, "1", "2"}));
}

}  // namespace
}  // namespace vl
