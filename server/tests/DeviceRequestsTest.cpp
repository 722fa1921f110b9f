// The device-file requests against the real VLHttp: the bytes each one changes in the
// device files of a fixture root, and the bytes it must leave alone.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "server/tests/ServerFixture.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class DeviceRequests : public ::testing::Test {
 protected:
  DeviceRequests() {
    // No SQL Server copy here: that is tested on its own against a SQLite file.
    EXPECT_TRUE(SaveSqlServerIni((fixture.root.ManagerDir() / "sql server.ini").string(), SqlServerSettings{}));
  }

  // Sends the letter and its fields; true when the server closed without an answer, which
  // is after the handler has written.
  bool Send(TestConsole& console, char letter, const std::string& fields) {
    ConsoleConnection c = console.Request(letter);
    c.Send(fields);
    return c.ClosedWithoutData();
  }
  std::string File(const char* name) { return fixture.root.ReadFile(std::string("VLManager/") + name); }
  void Login(TestConsole& console) {
    auto r = console.Login("Administrator", fixture.adminPassword);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->result, "1");
  }

  FixtureRoot fixture;
};

std::string F(std::string_view text, std::size_t width) { return ConsoleFieldBytes(text, width); }

TEST_F(DeviceRequests, SetChannelMarkWritesTheFirstExactMatchOnly) {
  std::string qt = File("QT");
  Put(qt, 7 * 501 + 5, "KORVID_QT401603");  // a second record of the same serial
  Put(qt, 7 * 501 + 21, "-");
  fixture.root.WriteFile("VLManager/QT", qt);
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  Login(console);

  struct Case {
    std::string serial, channel, mark;
    std::size_t offset;  // in record 2, or 0: nothing changes
    char expected;
  };
  const Case cases[] = {
      {"KORVID_QT401603", "1", "T", 21, '-'},
      {"KORVID_QT401603", "2", "t", 21 + 19, '+'},
      {"KORVID_QT401603", "4", "", 21 + 57, '+'},
      {"KORVID_QT401603", "5", "T", 0, 0},    // no fifth line slot
      {"KORVID_QT401603", "0", "T", 0, 0},
      {"KORVID_QT401603", "x", "T", 0, 0},
      {"KORVID_QT40160", "3", "T", 0, 0},     // exact match only
      {"KORVID_QT999999", "3", "T", 0, 0},
  };
  for (const Case& c : cases) {
    std::string before = File("QT");
    EXPECT_TRUE(Send(console, 'c', F(c.serial, 30) + F(c.channel, 2) + F(c.mark, 1))) << c.channel;
    std::string after = File("QT");
    if (c.offset) Put(before, 2 * 501 + c.offset, std::string(1, c.expected));
    EXPECT_EQ(after, before) << c.serial << " " << c.channel << " " << c.mark;
  }
  EXPECT_EQ(File("QT")[7 * 501 + 21], '-');
}

TEST_F(DeviceRequests, WriteDeviceValuesWritesEveryMatchingRecord) {
  std::string qb = File("QB");
  Put(qb, 3 * 2001 + 5, "KORVID_QB1X0001");
  fixture.root.WriteFile("VLManager/QB", qb);
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  Login(console);

  struct Case {
    std::string values;
    int msk1, msk2;  // -1: nothing written
  };
  const Case cases[] = {{"12 200", 12, 200}, {"300 5", 44, 5}, {" 7  9 ", 7, 9}, {"7", -1, -1},
                        {"a b", -1, -1}, {"1 x", -1, -1}};
  for (const Case& c : cases) {
    std::string expected = File("QB");
    ASSERT_TRUE(Send(console, 'k', F("KORVID_QB1X0001", 30) + F(c.values, 10)));
    if (c.msk1 >= 0) {
      for (std::size_t r : {1, 3}) {
        expected[r * 2001 + 21] = static_cast<char>(c.msk1);
        expected[r * 2001 + 23] = static_cast<char>(c.msk2);
      }
    }
    EXPECT_EQ(File("QB"), expected) << c.values;
  }
}

TEST_F(DeviceRequests, LineNamesGoIntoEachFamilyFileAtTheirSlots) {
  std::string qb = File("QB");
  Put(qb, 4 * 2001 + 5, "KORVID_QB000003");
  fixture.root.WriteFile("VLManager/QB", qb);
  std::string qmsBefore = File("QMS");
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  Login(console);

  auto names = [](const std::string& prefix, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += F(prefix + std::to_string(k + 1), 30);
    return out;
  };
  std::string qtNames = F("SixteenCharsLong", 30) + F("", 30) + F("Short", 30) +
                        F("A name longer than sixteen", 30);
  std::string request = F("0", 10) +
                        F("1", 10) + F("KORVID_QC000002", 30) + names("C", 8) +
                        F("3", 10) + F("KORVID_QB1X0001", 30) + F("KORVID_QB000009", 30) +
                        F("KORVID_QB000003", 30) + names("first", 30) + names("second", 30) +
                        names("third", 30) +
                        F("1", 10) + F("KORVID_QT101604", 30) + qtNames;
  ASSERT_TRUE(Send(console, 'o', request));

  std::string qc = File("QC");
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(qc.substr(23 + 19 * k, 16), Padded("C" + std::to_string(k + 1), 16));
  qb = File("QB");
  for (int k = 0; k < 30; ++k) {
    EXPECT_EQ(qb.substr(2001 + 27 + 19 * k, 16), Padded("first" + std::to_string(k + 1), 16));
    EXPECT_EQ(qb.substr(4 * 2001 + 27 + 19 * k, 16), Padded("third" + std::to_string(k + 1), 16));
  }
  EXPECT_EQ(qb.find("second"), std::string::npos);
  std::string qt = File("QT");
  std::size_t r = 4 * 501;
  EXPECT_EQ(qt.substr(r + 23, 16), "SixteenCharsLong");
  EXPECT_EQ(qt.substr(r + 23 + 19, 16), std::string(16, ' '));
  EXPECT_EQ(qt.substr(r + 23 + 38, 16), "Short           ");
  EXPECT_EQ(qt.substr(r + 23 + 57, 16), "A name longer th");
  EXPECT_EQ(qt.substr(r + 23 + 57 + 16, 3), "  -");  // nothing past the last slot
  EXPECT_EQ(File("QMS"), qmsBefore);
  EXPECT_TRUE(console.Probe());

  // A count that is no number ends the request before anything is written.
  std::string qcBefore = File("QC");
  ASSERT_TRUE(Send(console, 'o', F("0", 10) + F("1", 10) + F("KORVID_QC000002", 30) + names("X", 8) + F("z", 10)));
  EXPECT_EQ(File("QC"), qcBefore);
}

TEST_F(DeviceRequests, ReadDeviceValuesAsksForADetectionAndAnswersItsResult) {
  fixture.root.WriteFile("VLManager/1KORVID_QB1X0001", std::string("\x01\x02", 2));  // stale
  RunningServer server(fixture, {{"VOCALON_MSK_POLL_MS", "100"}});
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  Login(console);
  auto ask = [&](const std::string& serial) -> std::pair<std::string, std::string> {
    ConsoleConnection c = console.Request('p');
    c.Send(F(serial, 30));
    auto v1 = c.ReadField(3);
    auto v2 = c.ReadField(3);
    return {v1.value_or("?"), v2.value_or("?")};
  };

  // No detection happens: the stale file is gone and nothing comes after the polls.
  EXPECT_EQ(ask("KORVID_QB1X0001"), std::make_pair(std::string("256"), std::string("256")));
  EXPECT_FALSE(fs::exists(fixture.root.ManagerDir() / "1KORVID_QB1X0001"));
  std::string qb = File("QB");
  EXPECT_EQ(qb[2001 + 63], '+');

  // A detection that finishes during the wait is answered.
  Put(qb, 2001 + 63, "-");
  fixture.root.WriteFile("VLManager/QB", qb);
  std::atomic<bool> stop = false;
  std::thread detector([&] {
    while (!stop) {
      if (File("QB")[2001 + 63] == '+') {
        fixture.root.WriteFile("VLManager/1KORVID_QB1X0001", std::string("\x00\xC8", 2));
        return;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
  });
  EXPECT_EQ(ask("KORVID_QB1X0001"), std::make_pair(std::string("0"), std::string("200")));
  stop = true;
  detector.join();

  // A serial that cannot name a file is refused at once: nothing deleted or marked.
  qb = File("QB");
  fixture.root.WriteFile("VLManager/1KORVID_QB1X000", "xx");
  for (std::string bad : {"../QB1X0001/abc", "KORVID_QB1X000", "KORVID_QB1X00011", "KORVID QB1X0001"}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(bad), std::make_pair(std::string("256"), std::string("256"))) << bad;
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(900)) << bad;
  }
  EXPECT_EQ(File("QB"), qb);
  EXPECT_TRUE(fs::exists(fixture.root.ManagerDir() / "1KORVID_QB1X000"));
}

TEST_F(DeviceRequests, DeleteDeviceBlanksSerialAndNamesByFamily) {
  std::string qt = File("QT");
  Put(qt, 24 * 501 + 5, "KORVID_QT999999");
  Put(qt, 24 * 501 + 21, "+");
  Put(qt, 24 * 501 + 23, Padded("Last", 16));
  fixture.root.WriteFile("VLManager/QT", qt);
  std::string qms = File("QMS");
  Put(qms, 3 * 1026 + 23, Padded("Q7Y line", 16));
  fixture.root.WriteFile("VLManager/QMS", qms);
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  Login(console);

  struct Case {
    std::string serial;
    const char* file;
    std::size_t record, recordSize, lines, firstName;
  };
  const Case cases[] = {
      {"KORVID_QT999999", "QT", 24, 501, 4, 23},
      {"KORVID_QB1X0001", "QB", 1, 2001, 30, 27},
      {"KORVID_QC000002", "QC", 0, 501, 8, 23},
      {"KORVID_Q7YK0001", "QMS", 3, 1026, 40, 23},
  };
  for (const Case& c : cases) {
    std::string expected = File(c.file);
    std::size_t r = c.record * c.recordSize;
    Put(expected, r + 5, std::string(15, ' '));
    for (std::size_t k = 0; k < c.lines; ++k) Put(expected, r + c.firstName + 19 * k, std::string(16, ' '));
    ASSERT_TRUE(Send(console, 'q', F(c.serial, 30)));
    EXPECT_EQ(File(c.file), expected) << c.serial;
  }
  EXPECT_EQ(File("QT")[24 * 501 + 21], '+');  // the mark stays

  std::string all = File("QT") + File("QB") + File("QC") + File("QMS");
  for (std::string other : {"KORVID_QX000001", "KORVID_QT000000", "", "KORVID"})
    ASSERT_TRUE(Send(console, 'q', F(other, 30)));
  EXPECT_EQ(File("QT") + File("QB") + File("QC") + File("QMS"), all);
}

TEST_F(DeviceRequests, ConsoleThatIsNotLoggedInChangesNothing) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  std::string all = File("QT") + File("QB") + File("QC") + File("QMS");
  TestConsole stranger("127.0.0.3", server.port, server.pushPort);
  EXPECT_TRUE(Send(stranger, 'c', F("KORVID_QT401603", 30) + F("1", 2) + F("T", 1)));
  EXPECT_TRUE(Send(stranger, 'k', F("KORVID_QB1X0001", 30) + F("12 200", 10)));
  EXPECT_TRUE(Send(stranger, 'q', F("KORVID_QT101604", 30)));
  EXPECT_TRUE(Send(stranger, 'o', F("0", 10) + F("1", 10) + F("KORVID_QC000002", 30) + std::string(8 * 30, 'n') +
                                      F("0", 10) + F("0", 10)));
  ConsoleConnection p = stranger.Request('p');
  p.Send(F("KORVID_QB1X0001", 30));
  EXPECT_TRUE(p.ClosedWithoutData());
  EXPECT_EQ(File("QT") + File("QB") + File("QC") + File("QMS"), all);
}

}  // namespace
}  // namespace vl::test
