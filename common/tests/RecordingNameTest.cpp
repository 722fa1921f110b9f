#include "common/RecordingName.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

const RecordingStart kStart{2024, 3, 5, 9, 7, 2};

TEST(RecordingName, BuildsTheNameCharacterByCharacter) {
  auto name = BuildRecordingName({RecordingMark::InProgress, kStart, "KORVID_QT101603", "3"});
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "305.03.2024 09 07 02 KORVID_QT101603 - 3.wav");
  EXPECT_EQ(name->substr(40, 4), ".wav");  // positions 41..44 for a one-digit line
  EXPECT_EQ(name->substr(39, 2), "3.");
  EXPECT_EQ(BuildRecordingName({RecordingMark::Finished, kStart, "KORVID_QC800001",
                                QcLineField(3, 2)}),
            "005.03.2024 09 07 02 KORVID_QC800001 - 32.wav");
}

TEST(RecordingName, RefusesWhatCannotBecomeASafeName) {
  EXPECT_FALSE(BuildRecordingName({RecordingMark::InProgress, kStart, "KORVID_QT10/603", "1"}));
  EXPECT_FALSE(BuildRecordingName({RecordingMark::InProgress, kStart, "KORVID_QT101603", ""}));
  EXPECT_FALSE(BuildRecordingName({RecordingMark::InProgress, kStart, "KORVID_QT101603", "1/"}));
  EXPECT_FALSE(BuildRecordingName({RecordingMark::InProgress, {2024, 13, 5, 9, 7, 2},
                                   "KORVID_QT101603", "1"}));
}

TEST(RecordingName, ParsesAndRoundTrips) {
  auto parsed = ParseRecordingName("105.03.2024 09 07 02 KORVID_QMS00017 - 40.wav");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->mark, RecordingMark::Piece);
  EXPECT_EQ(parsed->start, kStart);
  EXPECT_EQ(parsed->serial, "KORVID_QMS00017");
  EXPECT_EQ(parsed->line, "40");
  EXPECT_EQ(BuildRecordingName(*parsed), "105.03.2024 09 07 02 KORVID_QMS00017 - 40.wav");
}

TEST(RecordingName, RefusesOtherNames) {
  const char* bad[] = {
      "205.03.2024 09 07 02 KORVID_QT101603 - 3.wav",   // unknown mark
      "305.03.2024 09 07 02 KORVID_QT101603 - 3.wa",
      "305.03.2024 09 07 02 KORVID_QT101603 - .wav",
      "305.03.2024 09 07 02 KORVID_QT101603 - 3a.wav",
      "305.03.2024 09 07 02 KORVID_QT101603 - 1234.wav",
      "305.03.2024 9 07 02 KORVID_QT101603 - 3.wav",    // a short time shifts everything
      "305.03.2024 09 07 02 KORVID_qt101603 - 3.wav",
      "305.03.2024 09 07 02 KORVID_QT101603 _ 3.wav",
      "332.03.2024 09 07 02 KORVID_QT101603 - 3.wav",
      "305-03-2024 09 07 02 KORVID_QT101603 - 3.wav",
      "305.03.2024 09 07 02 KORVID_QT101603 - 3.wav.part",
      "3abcdef",
      "",
  };
  for (const char* name : bad) EXPECT_FALSE(ParseRecordingName(name)) << name;
}

TEST(RecordingName, RefusalSaysWhichPartIsWrong) {
  const struct {
    const char* name;
    const char* part;
  } cases[] = {
      {"205.03.2024 09 07 02 KORVID_QT101603 - 3.wav", "mark"},
      {"305.03.2024 09 07 02 KORVID_qt101603 - 3.wav", "serial"},
      {"332.03.2024 09 07 02 KORVID_QT101603 - 3.wav", "start"},
      {"305.03.2024 09 07 02 KORVID_QT101603 - 3a.wav", "line"},
  };
  for (const auto& c : cases) {
    auto parsed = ParseRecordingName(c.name);
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_NE(parsed.error().find(c.part), std::string::npos) << parsed.error();
  }
}

// The positional reading of VLManager takes every exact name the same way, and also the
// names whose short time moves the serial and line one place to the left.
TEST(RecordingName, FieldsByPositionAsVLManagerReadsThem) {
  const struct {
    std::string name;
    std::string serial, line, time;
  } cases[] = {
      {"005.03.2024 09 07 02 KORVID_QT101603 - 3.wav", "KORVID_QT101603", "03", "09 07 02"},
      {"005.03.2024 09 07 02 KORVID_QC800001 - 32.wav", "KORVID_QC800001", "32", "09 07 02"},
      {"005.03.2024 9 07 02 KORVID_QT101603 - 4.wav", "KORVID_QT101603", "04", "9 07 02 "},
  };
  for (const auto& c : cases) {
    auto f = ReadRecordingNameFields(c.name);
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(f->serial, c.serial) << c.name;
    EXPECT_EQ(f->line, c.line) << c.name;
    EXPECT_EQ(f->time, c.time) << c.name;
    EXPECT_EQ(f->startKey, c.name.substr(1, 19));
    if (auto exact = ParseRecordingName(c.name)) {
      EXPECT_EQ(exact->serial, f->serial);
    }
  }
  EXPECT_FALSE(ReadRecordingNameFields(std::string(41, '0')));
  EXPECT_TRUE(ReadRecordingNameFields(std::string(42, '0')));
}

TEST(RecordingName, MarkChangesOnlyTheFirstCharacter) {
  EXPECT_EQ(WithMark("305.03.2024 09 07 02 KORVID_QT101603 - 3.wav", RecordingMark::Finished),
            "005.03.2024 09 07 02 KORVID_QT101603 - 3.wav");
  EXPECT_FALSE(WithMark("3abcdef", RecordingMark::Finished));
}

TEST(RecordingName, StartKeyAndQcLines) {
  EXPECT_EQ(FormatStartKey(kStart), "05.03.2024 09 07 02");
  EXPECT_EQ(ParseStartKey("05.03.2024 09 07 02"), kStart);
  EXPECT_FALSE(ParseStartKey("05.03.2024 24 07 02"));
  EXPECT_FALSE(ParseStartKey("05.03.2024 09:07:02"));
  EXPECT_EQ(QcLineIndex("11"), 0);
  EXPECT_EQ(QcLineIndex("12"), 1);
  EXPECT_EQ(QcLineIndex("32"), 5);
  EXPECT_EQ(QcLineIndex("102"), 19);
  EXPECT_FALSE(QcLineIndex("3"));
  EXPECT_FALSE(QcLineIndex("33"));
  EXPECT_FALSE(QcLineIndex("01"));
}

}  // namespace
}  // namespace vl
