#include "server/DeviceSnapshots.h"

#include <gtest/gtest.h>

#include "tests/support/InstallRoot.h"

namespace vl::server {
namespace {

TEST(DeviceSnapshots, TextForms) {
  std::array<std::uint8_t, 6> mac = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  EXPECT_EQ(MacText(mac), "02.1A.2B.3C.4D.5E");
  EXPECT_EQ(MacText(std::array<std::uint8_t, 6>{}), "00.00.00.00.00.00");
  EXPECT_EQ(Ipv4Text(std::array<std::uint8_t, 4>{0xC0, 0xA8, 0x01, 0x0A}), "192.168.1.10");
  EXPECT_EQ(Ipv4Text(std::array<std::uint8_t, 4>{}), "0.0.0.0");
  EXPECT_EQ(Ipv4Text(std::array<std::uint8_t, 4>{255, 255, 255, 255}), "255.255.255.255");
  EXPECT_EQ(PortText(0x13, 0x88), "5000");
  EXPECT_EQ(PortText(0xFF, 0xFF), "");
  EXPECT_EQ(PortText(0xFF, 0xFF, false), "65535");
  EXPECT_EQ(PortText(0, 0), "0");
}

TEST(DeviceSnapshots, ShortOrMissingConfiguration) {
  ConfigSnapshot missing = DecodeConfigSnapshot("", false);
  EXPECT_EQ(missing.DeviceMac, "");
  EXPECT_EQ(missing.TransferMode, 1);
  EXPECT_EQ(missing.ConfigMarker, 0);
  ConfigSnapshot shortFile = DecodeConfigSnapshot(std::string("\x02\x1A", 2), true);
  EXPECT_EQ(shortFile.DeviceMac, "02.1A.00.00.00.00");
  EXPECT_EQ(shortFile.ReceiverIp, "0.0.0.0");
  EXPECT_EQ(shortFile.SourcePort, "0");
  EXPECT_EQ(shortFile.TransferMode, 0);
}

TEST(DeviceSnapshots, QmsAllOnesIsEmptyOnlyForQms) {
  std::string block(46, '\0');
  block[23] = block[24] = '\xFF';
  block[20] = 3;
  block[45] = 6;
  auto qms = DecodeQmsSnapshot(block, true, true);
  auto q7y = DecodeQmsSnapshot(block, true, false);
  EXPECT_EQ(qms.QmsWord[0], "");
  EXPECT_EQ(q7y.QmsWord[0], "65535");
  EXPECT_EQ(qms.QmsPort[0], "0");
  EXPECT_EQ(qms.TransferMode, 3);
  EXPECT_EQ(qms.Protocol, 6);
  auto missing = DecodeQmsSnapshot("", false, true);
  EXPECT_EQ(missing.TransferMode, 1);
  EXPECT_EQ(missing.Protocol, 1);
}

TEST(DeviceSnapshots, LineMessageTexts) {
  struct Case {
    std::string bytes;
    std::string text;
    int value;
  } cases[] = {
      {std::string("\x09\0\0\0hello.wav\x1E", 14), "hello.wav", 30},
      {std::string("\x09\0\0\0hel", 7), "hel", 0},                 // shorter than its length
      {std::string("\x01\0", 2), "", 0},                           // no length
      {std::string("\xFF\xFF\xFF\xFF" "abc", 7), "", 0},           // negative length
      {std::string("\x03\0\0\0a\0c\x05", 8), "a", 5},               // up to a NUL
      {std::string("\x00\x10\0\0", 4) + std::string(600, 'p'), std::string(500, 'p'), 0},
  };
  for (const auto& c : cases) {
    auto m = DecodeLineMessageText(c.bytes);
    EXPECT_EQ(m.Text, c.text);
    EXPECT_EQ(m.Value, c.value);
  }
}

TEST(DeviceSnapshots, Qt4WithoutConfigurationButWithMessage) {
  test::InstallRoot root;
  root.WriteFile("VLManager/KORVID_QT401603Line6", std::string("\x09\0\0\0hello.wav\x1E", 14));
  root.WriteFile("VLManager/KORVID_QT401603Line2", std::string("\x01\0\0\0x\x07", 6));
  auto s = ReadQt4Snapshot(root.ManagerDir().string(), "KORVID_QT401603");
  EXPECT_EQ(s.DeviceIp, "");
  EXPECT_EQ(s.TransferMode, 1);
  EXPECT_EQ(s.LineMessage[5], "hello.wav");
  EXPECT_EQ(s.LineMessage[1], "x");
  EXPECT_EQ(s.LineRepeat, (std::array<std::uint8_t, 4>{0, 30, 0, 0}));
  // A serial that could not name a file names none.
  EXPECT_EQ(ReadQmsSnapshot(root.ManagerDir().string(), "../../etc/passwd").TransferMode, 1);
}

}  // namespace
}  // namespace vl::server
