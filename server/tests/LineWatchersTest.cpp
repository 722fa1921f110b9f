#include <gtest/gtest.h>

#include "common/ConsoleField.h"
#include "server/LinePushes.h"
#include "server/ThreadScan.h"

namespace vl::server {
namespace {

const std::string kRecording = "315.03.2024 10 11 12 KORVID_QT101603 - 2.wav";

TEST(TempDataChanges, WhatEachChangeMeans) {
  struct Case {
    WatchAction action;
    std::string name;
    bool catchUp;
    TempDataEvent::Kind kind;
  } cases[] = {
      {WatchAction::Added, kRecording, false, TempDataEvent::CallBegin},
      {WatchAction::RenamedNewName, "0" + kRecording.substr(1), false, TempDataEvent::CallEnd},
      {WatchAction::RenamedOldName, kRecording, false, TempDataEvent::None},
      {WatchAction::Removed, kRecording, false, TempDataEvent::None},
      {WatchAction::Added, "1" + kRecording.substr(1), false, TempDataEvent::None},  // a cut piece
      {WatchAction::Modified, kRecording, true, TempDataEvent::CatchUp},
      {WatchAction::Modified, kRecording, false, TempDataEvent::None},
      {WatchAction::Modified, "play17", false, TempDataEvent::Notice},
      {WatchAction::Added, "play17", false, TempDataEvent::None},
      {WatchAction::Modified, std::string(260, '3'), false, TempDataEvent::None},  // no ANSI name that long
  };
  for (const Case& c : cases) {
    TempDataEvent e = ClassifyTempDataChange(c.action, c.name, c.catchUp);
    EXPECT_EQ(e.kind, c.kind) << c.name << " " << static_cast<int>(c.action);
    if (c.kind == TempDataEvent::CallBegin) {
      EXPECT_EQ(e.Serial, "KORVID_QT101603");
      EXPECT_EQ(e.Line, "2");
    }
  }
}

TEST(LinePushes, FieldsAtTheirPlaces) {
  EXPECT_EQ(CallBeginPush("KORVID_QT101603", "2").Bytes(),
            PackField("b", 2) + PackField("KORVID_QT101603", 30) + PackField("2", 2));
  EXPECT_EQ(CallEndPush(true, "S", "4").Bytes(), PackField("d", 2) + PackField("1", 2) + PackField("S", 30) + PackField("4", 2));

  std::string notice = std::string("KORVID_QT101603") + "01" + "Office 1        " + "15.03.2024 10 11 12" + "00 01 05" +
                       "INUM" + std::string(35, 'n') + '\0' + "CMT" + std::string(28, ' ') + "ICID" +
                       std::string(28, 'c') + "IEXT" + "101-103" + std::string(86, ' ');
  ASSERT_EQ(notice.size(), 260u);
  std::string expected = PackField("a", 2) + PackField("KORVID_QT101603", 30) + PackField("01", 2) +
                         PackField("Office 1        ", 30) + PackField("15.03.2024 10 11 12", 30) +
                         PackField("00 01 05", 10) + PackField(std::string(35, 'n'), 35) +
                         PackField("101-103" + std::string(86, ' '), 100) + PackField(std::string(28, 'c'), 30) +
                         PackField("0", 3);
  EXPECT_EQ(NewRecordPush(notice).Bytes(), expected);
  EXPECT_EQ(NoticeExtensions(notice), "101-103");
  // A short notice: the fields past its end are empty.
  EXPECT_EQ(NewRecordPush(notice.substr(0, 20)).Bytes().size(), expected.size());

  std::string ip = "15.03.2024 10 11 12" + std::string("KORVID_QMS00001") + "04" + std::string(30, 't') +
                   std::string(40, 'n') + "1";
  EXPECT_EQ(IpNumberPush(ip).Bytes(), PackField("k", 2) + PackField("KORVID_QMS00001", 30) + PackField("04", 2) +
                                          PackField(std::string(40, 'n'), 40) + PackField(std::string(30, 't'), 30) +
                                          PackField("1", 2));
}

}  // namespace
}  // namespace vl::server
