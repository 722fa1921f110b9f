#include "common/RecordInfoBlock.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

using namespace std::string_literals;

std::string Pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST(BuildRecordInfoBlock, TagsStandAtFixedPlaces) {
  std::string block = BuildRecordInfoBlock("89161234567", "101,102", "4951112233");
  std::string expected = "INUM" + Pad("89161234567", 35) + "ICMT" + Pad("", 28) + "ICID" +
                         Pad("4951112233", 28) + "IEXT" + Pad("101,102", 93);
  EXPECT_EQ(block, expected);
  EXPECT_EQ(block.size(), 200u);
}

TEST(BuildRecordInfoBlock, LongValuesAreCutToTheirArea) {
  std::string number40 = "1234567890123456789012345678901234567890";
  std::string block =
      BuildRecordInfoBlock(number40, std::string(120, '9'), std::string(30, '7'));
  ASSERT_EQ(block.size(), 200u);
  EXPECT_EQ(block.substr(4, 35), number40.substr(0, 35));
  EXPECT_EQ(block.substr(39, 4), "ICMT");
  EXPECT_EQ(block.substr(71, 4), "ICID");
  EXPECT_EQ(block.substr(75, 28), std::string(28, '7'));
  EXPECT_EQ(block.substr(103, 4), "IEXT");
  EXPECT_EQ(block.substr(107), std::string(93, '9'));
}

TEST(BuildRecordInfoBlock, EmptyCallerIdIsBlanks) {
  std::string block = BuildRecordInfoBlock("1", "", "");
  EXPECT_EQ(block.substr(75, 28), std::string(28, ' '));
  EXPECT_EQ(block.substr(107), std::string(93, ' '));
}

TEST(RecordTail, StoredTailHasNulCodeByteAndReadsBack) {
  std::string tail = MakeStoredTail(BuildRecordInfoBlock("incoming", "201", "84951234567"));
  EXPECT_EQ(tail[0], 'I');
  EXPECT_EQ(tail[39], '\0');
  EXPECT_EQ(tail.substr(40, 3), "CMT");
  auto info = ParseRecordTail(tail);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->Layout, RecordTailLayout::Current);
  EXPECT_EQ(info->Number, "incoming");
  EXPECT_EQ(info->Extensions, "201");
  EXPECT_EQ(info->CallerId, "84951234567");
  EXPECT_EQ(info->Comment, "");
  EXPECT_EQ(info->CodeByte, 0);
  EXPECT_FALSE(info->Kept());
  tail[0] = 'N';
  EXPECT_TRUE(ParseRecordTail(tail)->Kept());
}

// The older layouts, written by hand as the earlier installations laid them out.
std::string V1Tail() {
  return "INUM" + Pad("5551234", 28) + "IEXT" + Pad("101", 28) + "ICID" + Pad("4950001", 28) +
         "ICMT" + Pad("a comment that runs longer than twenty-eight characters", 100);
}

std::string V2Tail() {
  return "INUM" + Pad("89161234567", 35) + "IEXT" + Pad("102,103", 28) + "ICID" +
         Pad("4950002", 28) + "ICMT" + Pad("short", 93);
}

TEST(RecordTail, ReadsBothOlderLayouts) {
  auto v1 = ParseRecordTail(V1Tail());
  ASSERT_TRUE(v1);
  EXPECT_EQ(v1->Layout, RecordTailLayout::V1);
  EXPECT_EQ(v1->Number, "5551234");
  EXPECT_EQ(v1->Extensions, "101");
  EXPECT_EQ(v1->CallerId, "4950001");
  EXPECT_EQ(v1->Comment, "a comment that runs longer than twenty-eight characters");
  EXPECT_EQ(v1->CodeByte, 0);

  auto v2 = ParseRecordTail(V2Tail());
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->Layout, RecordTailLayout::V2);
  EXPECT_EQ(v2->Number, "89161234567");
  EXPECT_EQ(v2->Extensions, "102,103");
  EXPECT_EQ(v2->CallerId, "4950002");
  EXPECT_EQ(v2->Comment, "short");
}

TEST(RecordTail, OlderLayoutsAreToldByTheirMarks) {
  std::string v1ByT = V1Tail();
  v1ByT[32] = 'X';  // only the 'T' at 99 left
  EXPECT_EQ(DetectRecordTailLayout(v1ByT), RecordTailLayout::V1);
  std::string plain(200, ' ');
  EXPECT_EQ(DetectRecordTailLayout(plain), RecordTailLayout::Current);
  plain[39] = 'I';
  EXPECT_EQ(DetectRecordTailLayout(plain), RecordTailLayout::V2);
}

TEST(RecordTail, CurrentTagsWinOverStrayLetters) {
  // A number with 'I' at offset 32 and a caller id with 'T' at offset 99 would look like
  // the oldest layout by those two bytes alone.
  std::string tail = MakeStoredTail(
      BuildRecordInfoBlock("0123456789012345678901234567I", "300", "012345678901234567890123T"));
  ASSERT_EQ(tail[32], 'I');
  ASSERT_EQ(tail[99], 'T');
  auto info = ParseRecordTail(tail);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Layout, RecordTailLayout::Current);
  EXPECT_EQ(info->Extensions, "300");
}

TEST(RecordTail, TextsEndAtNulAndCodeByteIsSigned) {
  std::string tail = MakeStoredTail(BuildRecordInfoBlock("123", "101,102", "77"));
  tail[6] = '\0';
  tail[39] = '\xFF';
  auto info = ParseRecordTail(tail);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Number, "12");
  EXPECT_EQ(info->CodeByte, -1);
}

TEST(RecordTail, WrongSizesAreRefused) {
  std::string tail = MakeStoredTail(BuildRecordInfoBlock("1", "2", "3"));
  EXPECT_FALSE(ParseRecordTail(tail.substr(0, 199)));
  EXPECT_FALSE(ParseRecordTail(tail + " "));
  EXPECT_FALSE(ParseRecordTail(""));
  EXPECT_FALSE(ParseRecordInfoBlock(tail.substr(1)));
}

TEST(RecordInfoBlock, NoticeBlockReadsAsCurrent) {
  auto info = ParseRecordInfoBlock(BuildRecordInfoBlock("5", "101", "6"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Number, "5");
  EXPECT_EQ(info->Extensions, "101");
  EXPECT_EQ(info->CallerId, "6");
}

TEST(SetTailComment, WritesIntoTheAreaOfEachLayout) {
  std::string current = MakeStoredTail(BuildRecordInfoBlock("1", "101", "2"));
  std::string longComment(100, 'c');
  std::string edited = SetTailComment(current, longComment);
  EXPECT_EQ(edited.substr(43, 28), std::string(28, 'c'));
  EXPECT_EQ(edited.substr(0, 43), current.substr(0, 43));
  EXPECT_EQ(edited.substr(71), current.substr(71));
  // A short comment over a longer one leaves blanks, none of the old letters.
  EXPECT_EQ(ParseRecordTail(SetTailComment(edited, "ok"))->Comment, "ok");
  EXPECT_EQ(SetTailComment(edited, "ok").substr(45, 26), std::string(26, ' '));

  std::string v1 = SetTailComment(V1Tail(), longComment);
  EXPECT_EQ(ParseRecordTail(v1)->Comment, longComment);
  EXPECT_EQ(v1.substr(0, 100), V1Tail().substr(0, 100));
  std::string v2 = SetTailComment(V2Tail(), longComment);
  EXPECT_EQ(ParseRecordTail(v2)->Comment, std::string(93, 'c'));
  EXPECT_EQ(v2.substr(0, 107), V2Tail().substr(0, 107));
}

// A comment is whatever the operator types: tags and marks at any place in it must leave
// the tail's layout, and with it number, extensions and caller id, as they were.
TEST(SetTailComment, NoCommentChangesTheLayout) {
  // An old tail whose extension and caller id areas hold the current tags' letters at 40
  // and 71: its comment area (100-199) covers the current "IEXT" tag at 103.
  std::string v1Tagged = V1Tail();
  v1Tagged.replace(36, 28, Pad("1010CMT", 28));
  v1Tagged.replace(68, 28, Pad("777ICID", 28));
  ASSERT_EQ(v1Tagged.substr(40, 3), "CMT");
  ASSERT_EQ(v1Tagged.substr(71, 4), "ICID");
  std::string v2Marked = V2Tail();
  v2Marked[99] = 'X';
  const std::string tails[] = {MakeStoredTail(BuildRecordInfoBlock("5551234", "101,102", "4951112233")),
                               V1Tail(), V2Tail(), v1Tagged, v2Marked, std::string(200, ' ')};
  std::string tagsEverywhere;
  for (int i = 0; i < 30; ++i) tagsEverywhere += "IEXTICIDICMTINUM"[i % 16];
  const std::string comments[] = {"abcIEXT", "IEXT", "ICMTICIDIEXT", std::string(100, 'I'), std::string(100, 'T'),
                                  tagsEverywhere + tagsEverywhere + tagsEverywhere, std::string(100, '\0'), ""};
  for (std::size_t t = 0; t < std::size(tails); ++t) {
    auto before = ParseRecordTail(tails[t]);
    ASSERT_TRUE(before);
    for (const std::string& comment : comments) {
      // Every place of the comment area: shift the comment through it.
      for (std::size_t shift = 0; shift < 8; ++shift) {
        std::string typed = std::string(shift, 'x') + comment;
        auto after = ParseRecordTail(SetTailComment(tails[t], typed));
        ASSERT_TRUE(after);
        EXPECT_EQ(after->Layout, before->Layout) << t << " " << typed;
        EXPECT_EQ(after->Number, before->Number) << t << " " << typed;
        EXPECT_EQ(after->Extensions, before->Extensions) << t << " " << typed;
        EXPECT_EQ(after->CallerId, before->CallerId) << t << " " << typed;
        EXPECT_EQ(after->KeepMark, before->KeepMark) << t << " " << typed;
      }
    }
  }
  // The old tail with the tags' letters is read as current from the start.
  EXPECT_EQ(DetectRecordTailLayout(v1Tagged), RecordTailLayout::Current);
  EXPECT_EQ(DetectRecordTailLayout(SetTailComment(V1Tail(), "abcIEXT")), RecordTailLayout::V1);
}

}  // namespace
}  // namespace vl
