#include "common/LineMessageFile.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

using namespace std::string_literals;

TEST(LineMessageFile, LayoutIsLengthPathDelay) {
  EXPECT_EQ(EncodeLineMessageFile({"C:\\msg.wav", 5}), "\x0a\0\0\0C:\\msg.wav\x05"s);
  EXPECT_EQ(EncodeLineMessageFile({"", 0}), "\0\0\0\0\0"s);
  EXPECT_EQ(EncodeLineMessageFile({"x", 255}), "\x01\0\0\0x\xff"s);
  EXPECT_EQ(EncodeLineMessageFile({std::string(500, 'p'), 1})->size(), 505u);
  EXPECT_EQ(EncodeLineMessageFile({std::string(501, 'p'), 1}), std::nullopt);
}

TEST(LineMessageFile, ReadsOnlyExactFiles) {
  auto m = DecodeLineMessageFile("\x0a\0\0\0C:\\msg.wav\x05"s);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (LineMessage{"C:\\msg.wav", 5}));
  auto longest = DecodeLineMessageFile(*EncodeLineMessageFile({std::string(500, 'p'), 9}));
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->DelaySeconds, 9);

  for (std::string bad : {""s, "\x01\0\0"s, "\x0a\0\0\0C:\\msg.wav"s,   // no delay byte
                          "\x0a\0\0\0C:\\msg.wav\x05\x05"s,              // one byte too many
                          "\xff\xff\xff\xff\x05"s,                        // negative length
                          "\xf5\x01\0\0"s + std::string(502, 'p')})       // 501 > 500
    EXPECT_FALSE(DecodeLineMessageFile(bad)) << bad.size();
}

TEST(LineMessageFile, NamesRefuseAnythingThatLeavesTheFolder) {
  EXPECT_EQ(LineMessageFileName("KORVID_QT400001", "3"), "KORVID_QT400001Line3");
  EXPECT_EQ(LineMessageFileName("KORVID_QT400001", "03"), "KORVID_QT400001Line03");
  for (auto [serial, line] : {std::pair{"KORVID_QT40000", "1"}, {"KORVID/QT400001", "1"},
                              {"KORVID_QT400001", ""}, {"KORVID_QT400001", "../x"},
                              {"KORVID_QT400001", "a/b"}, {"KORVID_QT400001", "a\\b"},
                              {"KORVID_QT400001", "c:"}, {"..VID_QT4000011", "1"}})
    EXPECT_EQ(LineMessageFileName(serial, line), std::nullopt) << serial << " " << line;
}

}  // namespace
}  // namespace vl
