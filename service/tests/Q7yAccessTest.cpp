// The Q7Y network access of the real main form on a manual clock: orders given as VLHttp gives
// them (command files in the service folder), announcements and answers walked as the capture
// walks them, and the frames sent read back from the sink ($VOCALON_PCAP_OUT) with libpcap and
// checked against the layout written out here and an RFC 1071 checksum.
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "service/tests/DigitalFixture.h"
#include "tests/support/RoadTools.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQ7y = "KORVID_Q7YK0258";  // device number 258: 01 02
const Ip4 kQ7yIp{10, 0, 0, 58};
const Mac kQ7yMac = MakerHardwareAddress(kQ7yFamilyByte, 258);

// RFC 1071: the one's-complement sum of the header's 16-bit words, checksum included, is all ones.
bool HeaderChecksumHolds(const FrameBytes& f) {
  std::uint32_t sum = 0;
  for (std::size_t i = 14; i < 34; i += 2) sum += static_cast<std::uint32_t>(f[i] << 8 | f[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum == 0xFFFF;
}

// The frame as the device expects it, its header checksum left zero.
FrameBytes Expected(const FrameBytes& payload) {
  FrameBytes f(kQ7yMac.begin(), kQ7yMac.end());
  f.insert(f.end(), 6, 0);
  const std::uint8_t ip[] = {0x08, 0x00, 0x45, 0, 0, static_cast<std::uint8_t>(payload.size() + 28), 0x00, 0x1D, 0, 0, 254, 17, 0, 0};
  f.insert(f.end(), std::begin(ip), std::end(ip));
  f.insert(f.end(), 4, 0);
  f.insert(f.end(), kQ7yIp.begin(), kQ7yIp.end());
  const std::uint8_t udp[] = {0x15, 0x90, 0x15, 0x91, 0, static_cast<std::uint8_t>(payload.size() + 8), 0, 0};
  f.insert(f.end(), std::begin(udp), std::end(udp));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

FrameBytes Query() {
  FrameBytes q(8, 0);
  for (char c : std::string("QUE")) q.push_back(static_cast<std::uint8_t>(c));
  return q;
}

FrameBytes Program(const FrameBytes& block) {
  FrameBytes p(8, 0);
  for (char c : std::string("PRO")) p.push_back(static_cast<std::uint8_t>(c));
  p.insert(p.end(), 8, 0);
  p.insert(p.end(), block.begin(), block.begin() + 52);
  p.push_back(1);
  return p;
}

void ExpectSent(const FrameBytes& sent, const FrameBytes& payload) {
  ASSERT_EQ(sent.size(), payload.size() + 42);
  FrameBytes unsummed = sent;
  unsummed[24] = unsummed[25] = 0;
  EXPECT_EQ(unsummed, Expected(payload));
  EXPECT_TRUE(HeaderChecksumHolds(sent));
  EXPECT_NE(sent[24] | sent[25], 0);
}

// A device's answer: "ANS", its number at 15 and 16, its configuration at 11..68.
FrameBytes Answer(int number, std::size_t payloadSize = 69, std::optional<std::uint16_t> udpLength = {}) {
  FrameBytes payload(payloadSize, 0);
  payload[0] = 'A', payload[1] = 'N', payload[2] = 'S';
  for (std::size_t i = 11; i < payloadSize; ++i) payload[i] = static_cast<std::uint8_t>(i * 3);
  if (payloadSize > 16) payload[15] = static_cast<std::uint8_t>(number >> 8), payload[16] = static_cast<std::uint8_t>(number);
  const Station device{kQ7yMac, kQ7yIp, 5521}, pc{{0x02, 0, 0, 0, 0, 9}, {10, 0, 0, 1}, 40000};
  FrameBytes f = UdpFrame(device, pc, payload);
  if (udpLength) f[38] = static_cast<std::uint8_t>(*udpLength >> 8), f[39] = static_cast<std::uint8_t>(*udpLength);
  return f;
}

FrameBytes Block(std::uint8_t seed) {
  FrameBytes b(53);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(seed + i);
  return b;
}

class Q7y : public FormFixture {
 protected:
  void SetUp() override { setenv(kPcapOutVariable, Sink().c_str(), 1); }
  void TearDown() override {
    through_.reset();
    FormFixture::TearDown();
    unsetenv(kPcapOutVariable);
    unsetenv(kPcapFilesVariable);
  }
  fs::path Sink() const { return root_.Path() / "sent.pcap"; }
  std::vector<FrameBytes> Sent() const { return ReadCaptureFile(Sink()); }
  std::string Manager(std::string_view name) const { return ReadAll(root_.ManagerDir() / name); }
  bool InManager(std::string_view name) const { return fs::exists(root_.ManagerDir() / name); }

  // The Q7Y in record 0 of QMS, known from the start; a capture file of its own to send through.
  void StartWithTheQ7y() {
    ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / "QMS", DeviceFileKind::Qms, 0, kSerialOffset,
                                 EncodeSerialField(kQ7y)));
    StartForm();
    WriteCaptureFile(root_.Path() / "source.pcap", {});
    std::string error;
    through_ = PacketCapture::Open({(root_.Path() / "source.pcap").string(), true}, error);
    ASSERT_TRUE(through_) << error;
  }
  // An order as VLHttp drops it, handled by the form's watcher (which moves the file aside while
  // it loads the order, and deletes it then).
  void Order(std::string_view command, const std::string& serial, const FrameBytes& content) {
    const std::string name = std::string(command) + serial;
    ASSERT_FALSE(WriteExchangeFile(root_.ServiceDir() / name, std::span(content)));
    ASSERT_TRUE(WaitUntil([&] {
      return !fs::exists(root_.ServiceDir() / name) && !fs::exists(root_.ServiceDir() / ("." + name + ".taken"));
    }));
  }
  void Announce(const Mac& mac = kQ7yMac) { form_->Packets()->HandlePacket(ArpAnnounce(mac, kQ7yIp), through_); }

  std::shared_ptr<PacketCapture> through_;
};

TEST_F(Q7y, ReadAndWriteOrdersGoOutAtTheAnnouncementsAndTheAnswerIsStored) {
  StartWithTheQ7y();
  // Known from the start: its first announcement is asked for its configuration.
  Announce();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  ExpectSent(sent[0], Query());
  EXPECT_EQ(sent[0].size(), 53u);
  EXPECT_EQ(Manager(names::kQ7yReadFile), "10.0.0.58");
  Announce();
  EXPECT_EQ(Sent().size(), 1u);  // nothing ordered, nothing sent

  // A write: the program frame, then the configuration file and "writedone".
  const FrameBytes block = Block(0x40);
  Order(names::kWriteCommand, kQ7y, block);
  Announce();
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  ExpectSent(sent[1], Program(block));
  EXPECT_EQ(sent[1].size(), 114u);
  EXPECT_TRUE(InManager(names::kWriteDoneFlag));
  FrameBytes written(block.begin(), block.begin() + 52);
  written.push_back(1);
  written.insert(written.end(), 6, 0);
  EXPECT_EQ(Manager(kQ7y), std::string(written.begin(), written.end()));

  // The walk goes on at once while the query waits its 500 ms: an answer is stored meanwhile.
  form_->Packets()->HandlePacket(Answer(258), through_);
  const FrameBytes answer = Answer(258);
  EXPECT_EQ(Manager(kQ7y), std::string(answer.begin() + 42 + 11, answer.begin() + 42 + 69));
  EXPECT_TRUE(InManager(names::kReadDoneFlag));
  clock_.Advance(499ms);
  clock_.Advance(1ms);
  ASSERT_TRUE(WaitUntil([&] { return Sent().size() == 3; }));
  ExpectSent(Sent()[2], Query());

  // Both at once: the read first, the write at the next announcement.
  fs::remove(root_.ManagerDir() / names::kQ7yReadFile);
  fs::remove(root_.ManagerDir() / names::kWriteDoneFlag);
  const FrameBytes second = Block(0x90);
  Order(names::kWriteCommand, kQ7y, second);
  Order(names::kReadCommand, kQ7y, FrameBytes(15, '0'));
  Announce();
  sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  ExpectSent(sent[3], Query());
  EXPECT_TRUE(InManager(names::kQ7yReadFile));
  EXPECT_FALSE(InManager(names::kWriteDoneFlag));
  Announce();
  sent = Sent();
  ASSERT_EQ(sent.size(), 5u);
  ExpectSent(sent[4], Program(second));
  EXPECT_TRUE(InManager(names::kWriteDoneFlag));
}

// Only an answer whose configuration lies whole in the datagram and the capture, of a device
// the service knows, is stored.
TEST_F(Q7y, AnswersThatDoNotHoldTheirBytesOrNameNoKnownDeviceAreIgnored) {
  StartWithTheQ7y();
  const FrameBytes cases[] = {
      Answer(259),                // a device not listed
      Answer(258, 68),            // one byte short of the configuration
      Answer(258, 16),            // the number's low byte is the last one
      Answer(258, 69, 8 + 68),    // the datagram says it ends before the configuration does
      Answer(10000),              // a number without a serial
  };
  for (const auto& frame : cases) {
    form_->Packets()->HandlePacket(frame, through_);
    FrameBytes cut(frame.begin(), frame.end() - 1);
    form_->Packets()->HandlePacket(cut, through_);
  }
  EXPECT_FALSE(InManager(kQ7y));
  EXPECT_FALSE(InManager("KORVID_Q7YK0259"));
  EXPECT_FALSE(InManager(names::kReadDoneFlag));
}

// With $VOCALON_PCAP_FILES and no sink nothing can be sent: no "writedone", and the orders wait.
TEST_F(Q7y, AnOrderWhoseFrameWasNotSentStaysForTheNextAnnouncement) {
  unsetenv(kPcapOutVariable);
  StartWithTheQ7y();
  Order(names::kWriteCommand, kQ7y, Block(0x11));
  Announce();
  Announce();
  EXPECT_FALSE(InManager(names::kWriteDoneFlag));
  EXPECT_FALSE(InManager(names::kQ7yReadFile));
  EXPECT_FALSE(InManager(kQ7y));
  auto info = form_->QmsInfos.Find(kQ7y);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ReadRequested, 1);
  EXPECT_EQ(info->Changed, 1);
  EXPECT_NE(Manager("VLService.log").find(std::string(kQ7y) + ": запрос не отправлен"), std::string::npos);

  // The sink appears: the next announcements send both, read first.
  setenv(kPcapOutVariable, Sink().c_str(), 1);
  std::string error;
  through_ = PacketCapture::Open({(root_.Path() / "source.pcap").string(), true}, error);
  Announce();
  Announce();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  ExpectSent(sent[0], Query());
  ExpectSent(sent[1], Program(Block(0x11)));
  EXPECT_TRUE(InManager(names::kWriteDoneFlag));
}

// A search opens the capture on its announcements: the unknown Q7Y among them is registered,
// a number above 9999 (no serial) is not.
TEST_F(Q7y, ASearchRegistersAnUnknownQ7yThatAnnouncesItself) {
  ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / "QMS", DeviceFileKind::Qms, 0, kSerialOffset,
                               EncodeSerialField("KORVID_QMS00007")));  // on USB some day: no capture
  const Mac found = MakerHardwareAddress(kQ7yFamilyByte, 1);
  WriteCaptureFile(root_.Path() / "search.pcap",
                   {ArpAnnounce(MakerHardwareAddress(kQ7yFamilyByte, 10000), {10, 0, 0, 99}), ArpAnnounce(found, {10, 0, 0, 1})});
  setenv(kPcapFilesVariable, (root_.Path() / "search.pcap").c_str(), 1);
  StartForm();
  EXPECT_EQ(form_->ActiveSniffer(), nullptr);
  Order(names::kSearchCommand, std::string(names::kSearchSerial), {0x30});
  ASSERT_TRUE(WaitUntil([&] { return form_->ActiveSniffer() && form_->ActiveSniffer()->AllEnded(); }));

  auto qms = ReadDeviceFile(root_.ManagerDir() / "QMS", DeviceFileKind::Qms);
  ASSERT_TRUE(qms);
  DeviceFileView view(DeviceFileKind::Qms, *qms);
  EXPECT_EQ(view.Record(1)->Serial(), "KORVID_Q7YK0001");
  EXPECT_TRUE(view.Record(2)->IsFree());
  EXPECT_EQ(form_->QmsInfos.Serials(), (std::vector<std::string>{"KORVID_QMS00007", "KORVID_Q7YK0001"}));
  auto endpoints = form_->Net.Endpoints();
  ASSERT_EQ(endpoints.size(), 1u);
  EXPECT_EQ(endpoints[0].DeviceSerial, "KORVID_Q7YK0001");
  EXPECT_EQ(endpoints[0].Address, (Ip4{10, 0, 0, 1}));
  EXPECT_EQ(form_->Net.WatchList().size(), 1u);
  // New, so asked for its configuration at once, through the capture that saw it.
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(FrameBytes(sent[0].begin(), sent[0].begin() + 6), FrameBytes(found.begin(), found.end()));
  EXPECT_EQ(FrameBytes(sent[0].begin() + 42, sent[0].end()), Query());
  EXPECT_TRUE(HeaderChecksumHolds(sent[0]));
}

TEST_F(Q7y, OutsideASearchAnUnknownQ7yChangesNothing) {
  // A network QMS starts the capture at start.
  ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / "QMS", DeviceFileKind::Qms, 0, kSerialOffset,
                               EncodeSerialField("KORVID_QMS00007")));
  std::string config(64, '\0');
  config[20] = 2;
  root_.WriteFile("VLManager/KORVID_QMS00007", config);
  WriteCaptureFile(root_.Path() / "heard.pcap", {ArpAnnounce(MakerHardwareAddress(kQ7yFamilyByte, 1), {10, 0, 0, 1})});
  setenv(kPcapFilesVariable, (root_.Path() / "heard.pcap").c_str(), 1);
  StartForm();
  ASSERT_TRUE(WaitUntil([&] { return form_->ActiveSniffer() && form_->ActiveSniffer()->AllEnded(); }));
  EXPECT_EQ(form_->ActiveSniffer()->Frames(), 1u);

  auto qms = ReadDeviceFile(root_.ManagerDir() / "QMS", DeviceFileKind::Qms);
  ASSERT_TRUE(qms);
  EXPECT_TRUE(DeviceFileView(DeviceFileKind::Qms, *qms).Record(1)->IsFree());
  EXPECT_EQ(form_->QmsInfos.Serials(), (std::vector<std::string>{"KORVID_QMS00007"}));
  EXPECT_EQ(form_->Net.Endpoints().size(), 1u);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace vl::test
