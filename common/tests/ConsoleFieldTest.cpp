#include "common/ConsoleField.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/platform/Socket.h"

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

// The fields over a real connection on loopback, as the programs send them.
class StreamFields final : public FieldConnection {
 public:
  explicit StreamFields(TcpStream& stream) : stream_(stream) {}
  void ReadExact(char* out, std::size_t n) override {
    if (auto ec = stream_.ReadExact(out, n)) throw ConnectionError(ec.message());
  }
  void WriteAll(const char* bytes, std::size_t n) override {
    if (auto ec = stream_.SendAll(std::string_view(bytes, n))) throw ConnectionError(ec.message());
  }

 private:
  TcpStream& stream_;
};

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(listener_.Listen("127.0.0.1", 0));
    ASSERT_FALSE(writer_.Connect("127.0.0.1", listener_.Port(), std::chrono::seconds(10)));
    ASSERT_FALSE(listener_.Accept(reader_, std::chrono::seconds(10)));
  }
  TcpListener listener_;
  TcpStream writer_, reader_;
  StreamFields writes_{writer_}, reads_{reader_};
};

TEST_F(Loopback, FieldsTravelInOrderWithTheirWidths) {
  WriteField(writes_, "k", 2);
  WriteField(writes_, "  Administrator ", 100);
  WriteField(writes_, "", 500);
  WriteField(writes_, "-42", 10);
  EXPECT_EQ(ReadField(reads_, 2), "k");
  EXPECT_EQ(ReadField(reads_, 100), "Administrator");
  EXPECT_EQ(ReadField(reads_, 500), "");
  EXPECT_EQ(ParseFieldNumber(ReadField(reads_, 10)), -42);
}

TEST_F(Loopback, LargestFieldArrivesWhole) {
  std::string big(19000, 'x');
  std::string got;
  std::thread t([&] { got = ReadField(reads_, 19000); });
  WriteField(writes_, big, 19000);
  t.join();
  EXPECT_EQ(got, big);
}

TEST_F(Loopback, ReadFailsWhenPeerClosesMidField) {
  ASSERT_FALSE(writer_.SendAll("abcde"));
  writer_.Close();
  EXPECT_THROW(ReadField(reads_, 10), ConnectionError);
}

// A field that comes in pieces is read whole, and the stream's time-out ends a wait for a
// silent peer.
TEST_F(Loopback, FieldInPiecesArrivesWholeAndASilentPeerTimesOut) {
  std::string got;
  std::thread t([&] { got = ReadField(reads_, 10); });
  ASSERT_FALSE(writer_.SendAll("abc"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(writer_.SendAll("de"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(writer_.SendAll(std::string_view("\0\0\0\0\0", 5)));
  t.join();
  EXPECT_EQ(got, "abcde");

  reader_.SetReadTimeout(std::chrono::milliseconds(50));
  EXPECT_THROW(ReadField(reads_, 10), ConnectionError);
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
