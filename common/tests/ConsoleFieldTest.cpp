#include "common/ConsoleField.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace vl {
namespace {

using namespace std::string_literals;

TEST(PackField, PadsWithNulAndCutsAtWidth) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string block;
  } cases[] = {
      {"abc", 10, "abc\0\0\0\0\0\0\0"s},
      {"abcdefghij", 10, "abcdefghij"},      // exactly N: no NUL at all
      {"abcdefghijkl", 10, "abcdefghij"},    // longer: cut
      {"", 3, "\0\0\0"s},
      {"\xCE\xEF", 4, "\xCE\xEF\0\0"s},      // CP1251 bytes pass unchanged
      {"x", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PackField(c.text, c.width), c.block) << c.text;
}

TEST(UnpackField, StopsAtFirstNulAndTrimsControlAndBlank) {
  struct Case {
    std::string block;
    std::string text;
  } cases[] = {
      {"ab\0cd\0\0"s, "ab"},
      {"\0\0\0\0"s, ""},
      {"    ", ""},
      {"  John  Smith  \0\0\0"s, "John  Smith"},
      {"\t\r\nname\x01\x1F"s, "name"},
      {"abcdefghij", "abcdefghij"},
      {"\xC8\xE2\xE0\xED\0"s, "\xC8\xE2\xE0\xED"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UnpackField(c.block), c.text);
}

TEST(UnpackField, ReversesPackOfTrimmedText) {
  for (std::string text : {"a", "two words", "\xFF\x80 x", "0123456789"})
    EXPECT_EQ(UnpackField(PackField(text, 10)), text);
  EXPECT_EQ(UnpackField(PackField("  lead and trail  ", 100)), "lead and trail");
}

class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  void CloseWriter() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(SocketPair, FieldsTravelInOrderWithTheirWidths) {
  FdFieldConnection writer(fds_[1]);
  FdFieldConnection reader(fds_[0]);
  WriteField(writer, "k", 2);
  WriteField(writer, "  Administrator ", 100);
  WriteField(writer, "", 500);
  WriteField(writer, "-42", 10);
  EXPECT_EQ(ReadField(reader, 2), "k");
  EXPECT_EQ(ReadField(reader, 100), "Administrator");
  EXPECT_EQ(ReadField(reader, 500), "");
  EXPECT_EQ(ParseFieldNumber(ReadField(reader, 10)), -42);
}

TEST_F(SocketPair, LargestFieldArrivesWhole) {
  FdFieldConnection writer(fds_[1]);
  FdFieldConnection reader(fds_[0]);
  std::string big(19000, 'x');
  std::string got;
  std::thread t([&] { got = ReadField(reader, 19000); });
  WriteField(writer, big, 19000);
  t.join();
  EXPECT_EQ(got, big);
}

TEST_F(SocketPair, ReadFailsWhenPeerClosesMidField) {
  ASSERT_EQ(write(fds_[1], "abcde", 5), 5);
  CloseWriter();
  FdFieldConnection reader(fds_[0]);
  EXPECT_THROW(ReadField(reader, 10), ConnectionError);
}

// The platform's sockets are non-blocking: a field still arrives whole, and the owner's
// receive time-out still ends a wait for a silent peer.
TEST_F(SocketPair, NonBlockingSocketWaitsForTheRestOfAField) {
  for (int fd : fds_) ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
  FdFieldConnection reader(fds_[0]);
  std::string got;
  std::thread t([&] { got = ReadField(reader, 10); });
  ASSERT_EQ(write(fds_[1], "abc", 3), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(write(fds_[1], "de", 2), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(write(fds_[1], "\0\0\0\0\0", 5), 5);
  t.join();
  EXPECT_EQ(got, "abcde");

  timeval limit{0, 50000};
  ASSERT_EQ(setsockopt(fds_[0], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
  EXPECT_THROW(ReadField(reader, 10), ConnectionError);
}

TEST_F(SocketPair, WriteFailsOnClosedPeerWithoutSignal) {
  close(fds_[0]);
  fds_[0] = -1;
  FdFieldConnection writer(fds_[1]);
  EXPECT_THROW(WriteField(writer, "abc", 10), ConnectionError);
}

TEST(ParseFieldNumber, AcceptsOnlyPlainDecimal) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"65535", 65535},
      {"4294967295", 4294967295LL},
      {"-1", -1},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFieldNumber(c.text), c.value) << c.text;
}

TEST(FormatSeconds, ColonAndBlankForms) {
  struct Case {
    std::int64_t seconds;
    const char* colon;
    const char* blank;
  } cases[] = {
      {0, "00:00:00", "00 00 00"},       {59, "00:00:59", "00 00 59"},
      {3661, "01:01:01", "01 01 01"},    {3725, "01:02:05", "01 02 05"},
      {360000, "100:00:00", "100 00 00"}, {86399, "23:59:59", "23 59 59"},
      {-5, "00:00:00", "00 00 00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSecondsColon(c.seconds), c.colon);
    EXPECT_EQ(FormatSecondsBlank(c.seconds), c.blank);
  }
}

}  // namespace
}  // namespace vl
