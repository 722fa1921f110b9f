// The packet capture of the real main form on crafted capture files ($VOCALON_PCAP_FILES) and
// on frames handed to its walk: a QMS recorder registered at start announces itself, a call is
// signalled by SIP, MGCP or H.225.0 and its audio forwarded as RTP; the recording and the IP
// call data it leaves, decoded by independent decoders.
#include <cstdlib>

#include "common/IpCallRecord.h"
#include "common/WavHeader.h"
#include "service/tests/DigitalFixture.h"
#include "tests/support/IpCallFrames.h"
#include "tests/support/RoadTools.h"
#include "tests/support/Signalling.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQms = "KORVID_QMS00007";

class IpCapture : public FormFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / "QMS", DeviceFileKind::Qms, 0, kSerialOffset,
                                 EncodeSerialField(kQms)));
    // Its stored configuration: its hardware address, transfer mode 2 (Ethernet).
    std::string config(64, '\0');
    for (std::size_t i = 0; i < 6; ++i) config[i] = static_cast<char>(peers_.recorder.mac[i]);
    config[20] = 2;
    root_.WriteFile("VLManager/" + std::string(kQms), config);
    root_.WriteFile("VLManager/ipext.txt", "10.0.0.5 101\r\n");
  }
  void TearDown() override {
    FormFixture::TearDown();
    unsetenv(kPcapFilesVariable);
  }

  // Starts the form on a capture file of frames and waits until it is read.
  void Capture(const std::vector<Bytes>& frames) {
    const fs::path file = root_.Path() / "calls.pcap";
    WriteCaptureFile(file, frames);
    setenv(kPcapFilesVariable, file.c_str(), 1);
    StartForm();
    ASSERT_TRUE(WaitUntil([&] { return form_->ActiveSniffer() && form_->ActiveSniffer()->AllEnded(); }));
  }
  // Silence past the closing time: the closer finishes every channel.
  std::vector<fs::path> CloseChannels(std::size_t expected = 1) {
    clock_.Advance(IpCalls::kSilence + 1ms);
    EXPECT_TRUE(WaitUntil([&] { return form_->IpCallChannels->IpChannels().empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return Recordings('0').size() == expected; }));
    return Recordings('0');
  }

  struct Stereo {
    std::uint16_t tag = 0;
    Bytes left, right;
  };
  static Stereo Channels(const fs::path& file) {
    std::string s = ReadAll(file);
    Bytes bytes(s.begin(), s.end());
    auto header = ParseRecordingHeader(bytes);
    EXPECT_TRUE(header) << file;
    if (!header) return {};
    EXPECT_EQ(header->dataSize + header->headerSize, bytes.size());
    Stereo out{header->format.formatTag, {}, {}};
    for (std::size_t i = header->headerSize; i + 1 < bytes.size(); i += 2) {
      out.left.push_back(bytes[i]);
      out.right.push_back(bytes[i + 1]);
    }
    return out;
  }
  std::optional<IpCallRecord> CallData(const fs::path& folder, int counter = 0) {
    std::string bytes = ReadAll(folder / *IpCallFileName(counter));
    return ParseIpCallRecord(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  IpCallPeers peers_;
};

struct Signalled {
  const char* name;
  std::uint8_t payloadType;
  bool flag;
};

class IpCallsOfEachSignalling : public IpCapture, public ::testing::WithParamInterface<Signalled> {};

// 1.2 s in both directions, one tone each way, after the recorder's hello and the signalling;
// a BYE (SIP) and silence end it.
TEST_P(IpCallsOfEachSignalling, RecordTheCallAndWriteItsNumbers) {
  const Signalled s = GetParam();
  std::vector<Bytes> frames = RecorderHello(peers_);
  Endpoint phone = peers_.phone, pbx = peers_.pbx;
  const std::string kind = s.name;
  if (kind == "SIP") {
    phone.port = pbx.port = 5060;
    frames.push_back(UdpFrame(phone, pbx, ToBytes(SipInvite("101", "202", peers_.phone.port))));
  } else if (kind == "MGCP") {
    Endpoint agent = pbx, gateway = phone;
    agent.port = 2727;
    gateway.port = 2427;
    frames.push_back(UdpFrame(agent, gateway, ToBytes(MgcpRing("202")), AddressTrailer(agent.ip, gateway.ip)));
  } else {
    phone.port = 1720;
    pbx.port = 1720;
    // The data handed over begins 12 bytes into the TCP header.
    const Bytes setup = H225Setup("101", "202", peers_.phone.ip, {peers_.phone.port});
    frames.push_back(TcpFrame(phone, pbx, std::span(setup).subspan(12), AddressTrailer(phone.ip, pbx.ip)));
  }
  const std::size_t samples = 9600;
  const Bytes sent0 = Encode(s.payloadType, Tone(1000, samples)), sent1 = Encode(s.payloadType, Tone(440, samples));
  const std::size_t packet = s.payloadType == 18 ? 20 : 160;
  auto calls = Interleave(RtpStream(peers_, peers_.phone, peers_.pbx, s.payloadType, sent0, packet),
                          RtpStream(peers_, peers_.pbx, peers_.phone, s.payloadType, sent1, packet));
  frames.insert(frames.end(), calls.begin(), calls.end());
  if (kind == "SIP") frames.push_back(UdpFrame(pbx, phone, ToBytes(SipBye("202", "101"))));

  Capture(frames);
  // The recorder was found and its datagrams watched.
  auto endpoints = form_->Net.Endpoints();
  ASSERT_EQ(endpoints.size(), 1u);
  EXPECT_EQ(endpoints[0].Address, peers_.recorder.ip);
  EXPECT_TRUE(fs::exists(root_.ManagerDir() / ("mon" + std::string(kQms))));
  ASSERT_EQ(form_->IpCallChannels->IpChannels().size(), 1u);

  auto finished = CloseChannels();
  ASSERT_EQ(finished.size(), 1u);
  const std::string name = finished[0].filename().string();
  EXPECT_TRUE(name.ends_with(" KORVID_QMS00007 - 1.wav")) << name;
  Stereo wav = Channels(finished[0]);
  EXPECT_EQ(wav.tag, s.payloadType == 8 ? kTagAlaw : s.payloadType == 0 ? kTagMulaw : kTagG729);
  // A whole second, then the last 0.2 s of each direction written at the close.
  EXPECT_EQ(wav.left, sent0);
  EXPECT_EQ(wav.right, sent1);
  auto left = Decode(s.payloadType, wav.left), right = Decode(s.payloadType, wav.right);
  EXPECT_GT(ToneShare(left, 1000), 0.8);
  EXPECT_LT(ToneShare(left, 440), 0.05);
  EXPECT_GT(ToneShare(right, 440), 0.8);

  const IpCallRecord expected{name.substr(1, 19), kQms, 1, "101", "202", s.flag};
  EXPECT_EQ(CallData(root_.ServiceDir()), expected);
  EXPECT_EQ(CallData(root_.ServerDir()), expected);
  EXPECT_FALSE(fs::exists(root_.ServiceDir() / "ipcalldatas1"));
  if (kind == "SIP") {
    EXPECT_TRUE(form_->IpCallChannels->Numbers().empty());  // the BYE ended it
  }
}

INSTANTIATE_TEST_SUITE_P(, IpCallsOfEachSignalling,
                         ::testing::Values(Signalled{"SIP", 8, false}, Signalled{"MGCP", 0, true},
                                           Signalled{"H225", 18, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl::test
