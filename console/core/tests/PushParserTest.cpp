#include <gtest/gtest.h>

#include <random>

#include "console/core/PushParser.h"
#include "console/core/tests/ReplyFixtures.h"

namespace vl::console {
namespace {

using test::Wire;

struct Parsed {
  PushParser::State state;
  std::vector<PushEvent> events;
  std::string remainder;
};

// Feeds the bytes in pieces of the given sizes (the last piece takes the rest).
Parsed FeedSplit(const std::string& bytes, const std::vector<std::size_t>& pieces) {
  PushParser parser;
  Parsed out{};
  std::size_t pos = 0;
  for (std::size_t piece : pieces) {
    if (pos >= bytes.size()) break;
    out.state = parser.Feed(std::string_view(bytes).substr(pos, piece), out.events);
    pos += piece;
  }
  if (pos < bytes.size()) out.state = parser.Feed(std::string_view(bytes).substr(pos), out.events);
  out.remainder = parser.TakeRemainder();
  return out;
}

// Whole, one byte at a time, and in random pieces: all must give the same events.
std::vector<Parsed> EverySplit(const std::string& bytes) {
  std::vector<Parsed> results;
  results.push_back(FeedSplit(bytes, {}));
  results.push_back(FeedSplit(bytes, std::vector<std::size_t>(bytes.size(), 1)));
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::vector<std::size_t> pieces;
    for (std::size_t total = 0; total < bytes.size();) {
      pieces.push_back(1 + random() % 40);
      total += pieces.back();
    }
    results.push_back(FeedSplit(bytes, pieces));
  }
  return results;
}

std::string DeviceList() {
  Wire w;
  w.F("h", 2);
  w.N(1, 10).F("KORVID_QC100001", 16).F("1", 1).F("87", 3);     // QC
  w.N(1, 10).F("KORVID_QT101603", 16).F("0", 1).F("100", 3);    // QT
  w.N(2, 10).F("KORVID_QB100003", 16).F("1", 1).F("50", 3).F("+", 1)
      .F("KORVID_QB1X0001", 16).F("1", 1).F("0", 3).F("-", 1);  // QB
  w.N(1, 10).F("KORVID_QM100004", 16).F("1", 1);                // QMS
  return w.bytes;
}

TEST(PushParserTest, CallPushesInEverySplit) {
  for (const auto& p : EverySplit(test::CallBegin("KORVID_QC100001", "21"))) {
    ASSERT_EQ(p.state, PushParser::State::Done);
    ASSERT_EQ(p.events.size(), 1u);
    const auto& begin = std::get<CallBeginPush>(p.events[0]);
    EXPECT_EQ(begin.serial, "KORVID_QC100001");
    EXPECT_EQ(begin.line, "3");  // QC code 21 is line 3
  }
  auto qt = FeedSplit(test::CallBegin("KORVID_QT101603", "2"), {});
  EXPECT_EQ(std::get<CallBeginPush>(qt.events[0]).line, "2");
  for (const auto& p : EverySplit(test::CallEnd(true, "KORVID_QC100001", "42"))) {
    const auto& end = std::get<CallEndPush>(p.events.at(0));
    EXPECT_TRUE(end.clearNumber);
    EXPECT_EQ(end.line, "8");
  }
  // Numbers keep their channel as sent, also for QC devices.
  for (const auto& p : EverySplit(test::Number("KORVID_QC100001", "21", "5551234", "Иванов", true))) {
    const auto& n = std::get<NumberPush>(p.events.at(0));
    EXPECT_EQ(n.line, "21");
    EXPECT_EQ(n.shownNumber, "Иванов");
    EXPECT_TRUE(n.incoming);
  }
}

TEST(PushParserTest, DeviceListEntriesComeOutAsTheyComplete) {
  std::string bytes = DeviceList();
  for (const auto& p : EverySplit(bytes)) {
    ASSERT_EQ(p.state, PushParser::State::Done);
    ASSERT_EQ(p.events.size(), 6u);
    const auto& qc = std::get<DeviceStatePush>(p.events[0]);
    EXPECT_TRUE(qc.connected);
    EXPECT_EQ(qc.quality, 87);
    EXPECT_TRUE(qc.Synced());
    EXPECT_FALSE(std::get<DeviceStatePush>(p.events[1]).connected);
    EXPECT_TRUE(std::get<DeviceStatePush>(p.events[2]).Synced());
    EXPECT_FALSE(std::get<DeviceStatePush>(p.events[3]).Synced());  // QB with "-"
    EXPECT_EQ(std::get<DeviceStatePush>(p.events[4]).quality, 100);  // QMS
    EXPECT_TRUE(std::holds_alternative<DeviceListEnd>(p.events[5]));
  }
  // Cut after the second QB entry's serial: the first three entries are out, the list is not done.
  PushParser parser;
  std::vector<PushEvent> events;
  std::size_t cut = bytes.find("KORVID_QB1X0001") + 5;
  EXPECT_EQ(parser.Feed(std::string_view(bytes).substr(0, cut), events), PushParser::State::NeedMore);
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(parser.Feed(std::string_view(bytes).substr(cut), events), PushParser::State::Done);
  EXPECT_EQ(events.size(), 6u);
  EXPECT_TRUE(PushNeedsAck('h'));
  EXPECT_FALSE(PushNeedsAck('k'));
}

TEST(PushParserTest, DeviceDetailsRewriteTheMacExceptForQ7y) {
  auto details = [](std::string_view serial, bool network) {
    Wire w;
    w.F("z", 2).F(serial, 30).F("00.11.22.33.44.55", 30).F("10.0.0.9", 30).F("AA.BB.CC.DD.EE.FF", 30)
        .F("10.0.0.1", 30).N(2, 2);
    if (network) w.N(17, 2);
    w.F("5000", 30).F("5001", 30);
    if (network) {
      w.F("1400", 30);
      for (int i = 1; i <= 8; ++i) w.N(i, 30);
    }
    if (serial[8] == 'B' || serial[8] == 'C') w.N(3, 2);
    return w.bytes;
  };
  for (const auto& p : EverySplit(details("KORVID_QM1X0300", true))) {
    const auto& d = std::get<DeviceDetailsPush>(p.events.at(0));
    EXPECT_EQ(d.deviceMac, "00.11.22.33.01.2C");
    EXPECT_EQ(d.protocol, 17);
    EXPECT_EQ(d.ports[7], "8");
  }
  auto q7y = FeedSplit(details("KORVID_Q7YK0300", true), {});
  EXPECT_EQ(std::get<DeviceDetailsPush>(q7y.events.at(0)).deviceMac, "00.11.22.33.44.55");
  auto qb = FeedSplit(details("KORVID_QB1X0001", false), {});
  EXPECT_EQ(std::get<DeviceDetailsPush>(qb.events.at(0)).e1LineLength, 3);
  EXPECT_EQ(qb.state, PushParser::State::Done);
}

TEST(PushParserTest, StreamingPushesHandTheirBytesOn) {
  std::string bytes = std::string("e\0", 2) + "AUDIO";
  for (const auto& p : EverySplit(bytes)) {
    ASSERT_EQ(p.state, PushParser::State::Done);
    EXPECT_TRUE(std::holds_alternative<LiveAudioStart>(p.events.at(0)));
    EXPECT_EQ(p.remainder, "AUDIO");
  }
  auto f = FeedSplit(std::string("f\0y", 3), {});
  EXPECT_TRUE(std::holds_alternative<QueryResultStart>(f.events.at(0)));
  EXPECT_EQ(f.remainder, "y");
}

TEST(PushParserTest, BadInputIsDroppedNotTrusted) {
  auto unknown = FeedSplit(std::string("l\0", 2), {});
  EXPECT_EQ(std::get<IgnoredPush>(unknown.events.at(0)).letter, 'l');
  // A count that is no number ends the message; the entries before it still count.
  Wire w;
  w.F("h", 2).N(1, 10).F("KORVID_QC100001", 16).F("1", 1).F("87", 3).F("x", 10);
  auto bad = FeedSplit(w.bytes, {});
  EXPECT_EQ(bad.state, PushParser::State::Failed);
  EXPECT_EQ(bad.events.size(), 1u);
  Wire negative;
  negative.F("h", 2).N(-1, 10);
  EXPECT_EQ(FeedSplit(negative.bytes, {}).state, PushParser::State::Failed);
  // A device list that never ends cannot grow without bound.
  Wire huge;
  huge.F("h", 2).N(999999999, 10);
  std::string entry;
  for (int i = 0; i < 100; ++i) entry += Wire().F("KORVID_QC100001", 16).F("1", 1).F("87", 3).bytes;
  PushParser parser;
  std::vector<PushEvent> events;
  PushParser::State state = parser.Feed(huge.bytes, events);
  while (state == PushParser::State::NeedMore) state = parser.Feed(entry, events);
  EXPECT_EQ(state, PushParser::State::Failed);
  // A cut message is never done.
  EXPECT_EQ(FeedSplit(test::CallBegin("KORVID_QT101603", "2").substr(0, 20), {}).state,
            PushParser::State::NeedMore);
}

}  // namespace
}  // namespace vl::console
