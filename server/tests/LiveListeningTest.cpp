#include "server/LiveListening.h"

#include <fstream>
#include <gtest/gtest.h>

#include "common/ByteCoding.h"
#include "tests/support/TempDir.h"

namespace vl::server {
namespace {

class Recording : public ::testing::Test {
 protected:
  // A file of n bytes whose byte i is i mod 251, and format tag at offset 20.
  void Grow(std::size_t n, std::uint16_t tag = 1) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
    if (n > 21) {
      EncodeLe16(&bytes[20], tag);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    content = bytes;
  }
  std::string Tail(std::size_t from, std::size_t count, std::size_t chunk) {
    std::string out = content.substr(from, count);
    out.resize(chunk, '\0');
    return out;
  }
  vl::test::TempDir dir;
  std::string path = (dir / "rec.wav").string();
  std::string content;
  RecordingTailState state;
};

TEST_F(Recording, FirstChunkIsTheLastSecondThenOnlyGrowth) {
  Grow(20000);
  EXPECT_EQ(ReadRecordingTail(path, 8000, state), Tail(12000, 8000, 8000));
  EXPECT_FALSE(ReadRecordingTail(path, 8000, state));  // no growth
  Grow(25000);
  EXPECT_EQ(ReadRecordingTail(path, 8000, state), Tail(20000, 5000, 8000));  // padded with zeros
  Grow(55000);
  EXPECT_EQ(ReadRecordingTail(path, 16000, state), Tail(39000, 16000, 16000));  // newest only
  Grow(17000);  // a new recording of the line
  EXPECT_EQ(ReadRecordingTail(path, 16000, state), Tail(1000, 16000, 16000));
}

TEST_F(Recording, SmallAndG729FilesGiveNothing) {
  Grow(8043);
  EXPECT_FALSE(ReadRecordingTail(path, 8000, state));
  state = {};
  Grow(8044);
  EXPECT_TRUE(ReadRecordingTail(path, 8000, state));
  state = {};
  Grow(40000, 131);
  EXPECT_FALSE(ReadRecordingTail(path, 8000, state));
  EXPECT_FALSE(ReadRecordingTail((dir / "missing").string(), 8000, state));
}

TEST(ListenNames, SerialAndWholeLineCode) {
  const std::string serial = "KORVID_QT101603";
  const std::string name = "315.03.2024 10 11 12 " + serial + " - 1.wav";
  EXPECT_TRUE(ListenNameMatches(name, serial, "1"));
  EXPECT_FALSE(ListenNameMatches("315.03.2024 10 11 12 " + serial + " - 11.wav", serial, "1"));
  EXPECT_FALSE(ListenNameMatches(name, "KORVID_QT101604", "1"));
  EXPECT_FALSE(ListenNameMatches("short.wav", serial, "1"));
  EXPECT_EQ(ListenChunkSize(serial), 8000u);
  EXPECT_EQ(ListenChunkSize("KORVID_QB101603"), 16000u);
}

}  // namespace
}  // namespace vl::server
