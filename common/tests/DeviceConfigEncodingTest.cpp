#include "common/DeviceConfigEncoding.h"

#include <gtest/gtest.h>

#include "common/Checksum16.h"
#include "common/tests/TestBytes.h"

namespace vl {
namespace {

using test::Bytes;
using test::Text;

// RFC 1071 written plainly, big-endian words: the independent reference for the header
// checksum, whose bytes must equal those of Ipv4HeaderChecksum.
ChecksumBytes Rfc1071(const Ipv4Address& src, const Ipv4Address& dst, std::uint16_t length) {
  std::uint8_t h[20] = {0x45, 0, static_cast<std::uint8_t>(length >> 8),
                        static_cast<std::uint8_t>(length), 0, 0, 0, 0, 30, 17, 0, 0,
                        src[0], src[1], src[2], src[3], dst[0], dst[1], dst[2], dst[3]};
  std::uint32_t sum = 0;
  for (int i = 0; i < 20; i += 2) sum += (h[i] << 8) | h[i + 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  sum = ~sum & 0xFFFF;
  return {static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
}

TEST(Checksum16, Vectors) {
  EXPECT_EQ(Checksum16(Bytes("\x01\x02\x03")), 0xFDFB);  // word 0x0201 plus 0x03, inverted
  EXPECT_EQ(Checksum16({}), 0xFFFF);
  EXPECT_EQ(Checksum16(Bytes("\xFF")), 0xFF00);
  // A real IPv4 header whose checksum is B8 61; stored low byte first.
  auto header = Bytes(std::string(
      "\x45\x00\x00\x73\x00\x00\x40\x00\x40\x11\x00\x00\xC0\xA8\x00\x01\xC0\xA8\x00\xC7", 20));
  EXPECT_EQ(Checksum16(header), 0x61B8);
  header[10] = 0xB8;
  header[11] = 0x61;
  EXPECT_EQ(Checksum16(header), 0);  // a correct header sums to zero
  // Carries fold more than once.
  std::vector<std::uint8_t> ones(4096, 0xFF);
  EXPECT_EQ(Checksum16(ones), 0);
}

TEST(Ipv4HeaderChecksum, VectorsAndReference) {
  const Ipv4Address zero{};
  struct Case {
    std::uint16_t length;
    ChecksumBytes expected;
  } cases[] = {{0, {0x9C, 0xEE}}, {150, {0x9C, 0x58}}, {190, {0x9C, 0x30}},
               {249, {0x9B, 0xF5}}, {510, {0x9A, 0xF0}}};
  for (const auto& c : cases) {
    EXPECT_EQ(Ipv4HeaderChecksum(zero, zero, c.length), c.expected) << c.length;
    EXPECT_EQ(Rfc1071(zero, zero, c.length), c.expected) << c.length;
  }
  const Ipv4Address a{192, 168, 1, 10}, b{192, 168, 1, 20};
  EXPECT_EQ(Ipv4HeaderChecksum(a, b, 150), (ChecksumBytes{0x18, 0xE9}));
  for (std::uint32_t length = 0; length <= 0xFFFF; length += 257)
    EXPECT_EQ(Ipv4HeaderChecksum(a, {255, 1, 2, 3}, length),
              Rfc1071(a, {255, 1, 2, 3}, length))
        << length;
}

TEST(ParseDottedBytes, Cases) {
  using V = std::vector<std::uint8_t>;
  struct Case {
    const char* text;
    std::size_t count;
    bool hex;
    std::optional<V> expected;
  } cases[] = {
      {"0.0.0.0.0.0", 6, true, V{0, 0, 0, 0, 0, 0}},
      {"00.1A.2B.3C.4D.5E", 6, true, V{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"00.1a.2b.3c.4d.5e", 6, true, V{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"192.168.1.10", 4, false, V{192, 168, 1, 10}},
      {"300.1.1.1", 4, false, V{44, 1, 1, 1}},
      {"192.168.1", 4, false, std::nullopt},
      {"192.168.1.10.7", 4, false, std::nullopt},
      {"192..1.10", 4, false, std::nullopt},
      {"192.168.1.x", 4, false, std::nullopt},
      {"192.168.1.", 4, false, std::nullopt},
      {".168.1.1", 4, false, std::nullopt},
      {"", 4, false, std::nullopt},
      {"1A.0.0.0", 4, false, std::nullopt},  // hexadecimal only where asked
      {"-1.0.0.0", 4, false, std::nullopt},
      {" 1.0.0.0", 4, false, std::nullopt},
      {"99999999999.0.0.0", 4, false, std::nullopt},
      {"0.0.0.0.0.G0", 6, true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDottedBytes(c.text, c.count, c.hex), c.expected) << c.text;
}

TEST(EncodeDeviceConfig, BuildsTheProgramCommand) {
  auto command = EncodeDeviceConfig({"00.1A.2B.3C.4D.5E", "192.168.1.10", "02.11.22.33.44.55",
                                     "192.168.1.20"},
                                    5000, 5001, 2, kQt4DatagramLength);
  ASSERT_TRUE(command);
  EXPECT_EQ(Text(*command), std::string("\x06\x05\x04\x03\x02\x01PRO"
                                        "\x00\x1A\x2B\x3C\x4D\x5E\xC0\xA8\x01\x0A"
                                        "\x02\x11\x22\x33\x44\x55\xC0\xA8\x01\x14"
                                        "\x18\xC1\x13\x88\x13\x89\x02\x0F\x90\x90\x90\x90"
                                        "\x00\x00\x00\x00\x00\x00\x00\x00",
                                        49));

  auto empty = EncodeDeviceConfig({"0.0.0.0.0.0", "0.0.0.0", "0.0.0.0.0.0", "0.0.0.0"}, 0, 0, 1,
                                  kQbxQcxDatagramLength);
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)[29], 0x9A);
  EXPECT_EQ((*empty)[30], 0xF0);
  EXPECT_EQ((*empty)[35], 1);
}

TEST(EncodeDeviceConfig, FailsOnTheFirstBadField) {
  const PanelAddresses good{"0.0.0.0.0.0", "0.0.0.0", "0.0.0.0.0.0", "0.0.0.0"};
  for (int field = 0; field < 4; ++field) {
    PanelAddresses bad = good;
    std::string_view* f[] = {&bad.deviceMac, &bad.deviceIp, &bad.receiverMac, &bad.receiverIp};
    *f[field] = "1.2.3";
    EXPECT_FALSE(EncodeDeviceConfig(bad, 1, 2, 1, kQt4DatagramLength)) << field;
    EXPECT_FALSE(EncodeNetworkConfig(bad, 2, 2, {})) << field;
  }
}

TEST(EncodeNetworkConfig, BuildsTheQmsBlock) {
  std::array<std::uint16_t, 11> empty;
  empty.fill(kEmptyPanelValue);
  auto block = EncodeNetworkConfig({"0.0.0.0.0.0", "0.0.0.0", "0.0.0.0.0.0", "0.0.0.0"}, 2, 1,
                                   empty);
  ASSERT_TRUE(block);
  const std::string b = Text(*block);
  EXPECT_EQ(b.substr(0, 20), std::string(20, '\0'));
  EXPECT_EQ(b[20], 2);
  EXPECT_EQ(b.substr(21, 2), "\x9C\xEE");
  EXPECT_EQ(b.substr(23, 22), std::string(22, '\xFF'));
  EXPECT_EQ(b[45], 0);
  EXPECT_EQ(b.substr(46, 2), "\x9C\x58");    // length 150
  EXPECT_EQ(b.substr(126, 2), "\x9C\x30");   // length 190
  EXPECT_EQ(b.substr(244, 2), "\x9B\xF5");   // length 249

  std::array<std::uint16_t, 11> values = {1, 2, 3, 4, 5, 6, 7, 8, 5000, 5001, 1500};
  block = EncodeNetworkConfig({"00.1A.2B.3C.4D.5E", "192.168.1.10", "02.11.22.33.44.55",
                               "192.168.1.20"},
                              2, 2, values);
  ASSERT_TRUE(block);
  const std::string v = Text(*block);
  EXPECT_EQ(v.substr(23, 6), "\x13\x88\x13\x89\x05\xDC");
  EXPECT_EQ(v.substr(29, 16), std::string("\0\1\0\2\0\3\0\4\0\5\0\6\0\7\0\x08", 16));
  EXPECT_EQ(v[45], 17);
  EXPECT_EQ(v.substr(46, 2), "\x18\xE9");
  auto parsed = ParseQmsConfigBlock(*block);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->head.receiverMac, (MacAddress{2, 0x11, 0x22, 0x33, 0x44, 0x55}));

  EXPECT_EQ((*EncodeNetworkConfig({"0.0.0.0.0.0", "0.0.0.0", "0.0.0.0.0.0", "0.0.0.0"}, 2, 3,
                                  values))[45],
            6);
  EXPECT_EQ((*EncodeNetworkConfig({"0.0.0.0.0.0", "0.0.0.0", "0.0.0.0.0.0", "0.0.0.0"}, 2, 7,
                                  values))[45],
            0);
}

}  // namespace
}  // namespace vl
