#include "common/ConfigBlocks.h"

#include <gtest/gtest.h>

#include "common/tests/TestBytes.h"

namespace vl {
namespace {

using test::Bytes;
using test::Text;

// A QBX write as the console sends it: MAC 00.1A.2B.3C.4D.5E, 192.168.1.10 -> receiver
// 02.11.22.33.44.55 at 192.168.1.20, checksum 18 C1, ports 5000 and 5001, Ethernet.
const std::string kProgramCommand(
    "\x06\x05\x04\x03\x02\x01PRO"
    "\x00\x1A\x2B\x3C\x4D\x5E\xC0\xA8\x01\x0A"
    "\x02\x11\x22\x33\x44\x55\xC0\xA8\x01\x14"
    "\x18\xC1\x13\x88\x13\x89\x02\x0F\x90\x90\x90\x90"
    "\x00\x00\x00\x00\x00\x00\x00\x00",
    49);

TEST(ProgramCommand, ParsesTheDeviceConfigInside) {
  auto config = ParseProgramCommand(Bytes(kProgramCommand));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->deviceMac, (MacAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
  EXPECT_EQ(config->deviceIp, (Ipv4Address{192, 168, 1, 10}));
  EXPECT_EQ(config->receiverIp, (Ipv4Address{192, 168, 1, 20}));
  EXPECT_EQ(config->headerChecksum, (ChecksumBytes{0x18, 0xC1}));
  EXPECT_EQ(config->srcPort, 5000);
  EXPECT_EQ(config->dstPort, 5001);
  EXPECT_EQ(config->transferMode, 2);
  EXPECT_TRUE(IsNetworkTransferMode(config->transferMode));
  EXPECT_EQ(config->lineOptions, 0x0F);
  EXPECT_EQ(Text(BuildProgramCommand(*config)), kProgramCommand);

  // The device configuration file keeps bytes 9..40.
  auto file = Bytes(kProgramCommand.substr(9, 32));
  auto stored = ParseDeviceConfig(file);
  ASSERT_TRUE(stored);
  EXPECT_EQ(Text(EncodeDeviceConfigBlock(*stored)), kProgramCommand.substr(9, 32));
}

TEST(ProgramCommand, RefusesWrongSizesAndPreambles) {
  EXPECT_FALSE(ParseProgramCommand(Bytes(kProgramCommand.substr(0, 48))));
  EXPECT_FALSE(ParseProgramCommand(Bytes(kProgramCommand + '\0')));
  std::string bad = kProgramCommand;
  bad[7] = 'X';
  EXPECT_FALSE(ParseProgramCommand(Bytes(bad)));
  bad = kProgramCommand;
  bad[0] = 7;
  EXPECT_FALSE(ParseProgramCommand(Bytes(bad)));
  // A configuration file shorter than a whole block does not count as one.
  EXPECT_FALSE(ParseDeviceConfig(Bytes(kProgramCommand.substr(9, 27))));
  EXPECT_FALSE(ParseDeviceConfig({}));
}

TEST(TransferMode, TwoAndThreeMeanNetwork) {
  EXPECT_FALSE(IsNetworkTransferMode(0));
  EXPECT_FALSE(IsNetworkTransferMode(1));
  EXPECT_TRUE(IsNetworkTransferMode(2));
  EXPECT_TRUE(IsNetworkTransferMode(3));
  EXPECT_FALSE(IsNetworkTransferMode(4));
}

std::string QmsBlockBytes() {
  std::string b(
      "\x00\x1A\x2B\x3C\x4D\x5E\x0A\x00\x00\x05"
      "\x02\x11\x22\x33\x44\x55\x0A\x00\x00\x01"
      "\x02\x12\x34"
      "\x13\x88\xFF\xFF\x05\xDC"
      "\x00\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\xFF\xFF"
      "\x11",
      46);
  for (int k = 0; k < 100; ++k) {
    b += static_cast<char>(0xA0 + k % 16);
    b += static_cast<char>(k);
  }
  return b;
}

TEST(QmsConfigBlock, FieldsAndRoundTrip) {
  const std::string block = QmsBlockBytes();
  ASSERT_EQ(block.size(), 246u);
  auto parsed = ParseQmsConfigBlock(Bytes(block));
  ASSERT_TRUE(parsed);
  const auto& h = parsed->head;
  EXPECT_EQ(h.deviceIp, (Ipv4Address{10, 0, 0, 5}));
  EXPECT_EQ(h.transferMode, 2);
  EXPECT_EQ(h.headerChecksum, (ChecksumBytes{0x12, 0x34}));
  EXPECT_EQ(h.srcPort, 5000);
  EXPECT_EQ(h.dstPort, 0xFFFF);
  EXPECT_EQ(h.maxLength, 1500);
  EXPECT_EQ(h.ports[0], 1);
  EXPECT_EQ(h.ports[7], 0xFFFF);
  EXPECT_EQ(h.protocol, 17);
  EXPECT_EQ(parsed->lengthChecksums[99], (ChecksumBytes{0xA3, 99}));
  EXPECT_EQ(Text(EncodeQmsConfigBlock(*parsed)), block);

  const std::string command = std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8) + block;
  EXPECT_EQ(Text(BuildQmsProgramCommand(*parsed)), command);
  auto fromCommand = ParseQmsProgramCommand(Bytes(command));
  ASSERT_TRUE(fromCommand);
  EXPECT_EQ(Text(EncodeQmsConfigBlock(*fromCommand)), block);
  EXPECT_FALSE(ParseQmsProgramCommand(Bytes(std::string(8, '\0') + block)));
  EXPECT_FALSE(ParseQmsProgramCommand(Bytes(command.substr(0, 253))));
  EXPECT_FALSE(ParseQmsConfigBlock(Bytes(block.substr(0, 245))));
}

TEST(QmsConfigBlock, StoredAnswersShareTheHead) {
  const std::string block = QmsBlockBytes();
  auto device = ParseQmsDeviceConfig(Bytes(block.substr(0, 206)));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->deviceMac, (MacAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
  EXPECT_EQ(device->transferMode, 2);
  EXPECT_FALSE(ParseQmsDeviceConfig(Bytes(block.substr(0, 205))));
  EXPECT_FALSE(ParseQmsDeviceConfig(Bytes(block)));
  // Q7Y files are 58 or 59 bytes; any block of 46 bytes or more has the head.
  EXPECT_TRUE(ParseQmsConfigHead(Bytes(block.substr(0, 58))));
  EXPECT_TRUE(ParseQmsConfigHead(Bytes(block.substr(0, 46))));
  EXPECT_FALSE(ParseQmsConfigHead(Bytes(block.substr(0, 45))));
}

TEST(Q7yCommand, CarriesTheParameterBlockUnread) {
  std::string file(53, '\0');
  for (int i = 0; i < 53; ++i) file[i] = static_cast<char>(i * 3);
  auto block = ParseQ7yCommand(Bytes(file));
  ASSERT_TRUE(block);
  EXPECT_EQ(Text(*block), file.substr(0, 52));
  EXPECT_FALSE(ParseQ7yCommand(Bytes(file.substr(0, 52))));
  EXPECT_FALSE(ParseQ7yCommand(Bytes(file + 'x')));
}

}  // namespace
}  // namespace vl
