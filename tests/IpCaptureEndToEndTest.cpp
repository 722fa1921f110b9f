// The real VLService reading a crafted capture file in place of the network: a QMS recorder
// registered at start, a SIP call whose audio it forwards, the finished recording and the IP
// call data for VLManager and VLHttp. And, as root, a live capture across a veth pair.
#include <stdlib.h>

#include "common/IpCallRecord.h"
#include "common/platform/PacketCapture.h"
#include "tests/ServiceFixture.h"
#include "tests/support/IpCallFrames.h"
#include "tests/support/Signalling.h"

namespace vl::test {
namespace {

constexpr const char* kQms = "KORVID_QMS00007";

class IpCaptureService : public Service {
 protected:
  void SetUp() override {
    Service::SetUp();
    ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / "QMS", DeviceFileKind::Qms, 0, kSerialOffset,
                                 EncodeSerialField(kQms)));
    std::string config(64, '\0');
    config[20] = 2;  // Ethernet
    root_.WriteFile("VLManager/" + std::string(kQms), config);
  }
  void TearDown() override {
    Service::TearDown();
    unsetenv(kPcapFilesVariable);
  }
  IpCallPeers peers_;
};

TEST_F(IpCaptureService, RecordsAForwardedSipCallWithItsNumbers) {
  Station phone = peers_.phone, pbx = peers_.pbx;
  phone.port = pbx.port = 5060;
  std::vector<FrameBytes> frames = RecorderHello(peers_);
  frames.push_back(UdpFrame(phone, pbx, ToBytes(SipInvite("101", "202", peers_.phone.port))));
  const auto sent0 = Encode(8, Tone(1000, 9600)), sent1 = Encode(8, Tone(440, 9600));
  auto audio = Interleave(RtpStream(peers_, peers_.phone, peers_.pbx, 8, sent0, 160),
                          RtpStream(peers_, peers_.pbx, peers_.phone, 8, sent1, 160));
  frames.insert(frames.end(), audio.begin(), audio.end());
  frames.push_back(UdpFrame(pbx, phone, ToBytes(SipBye("202", "101"))));
  const fs::path capture = root_.Path() / "call.pcap";
  WriteCaptureFile(capture, frames);
  setenv(kPcapFilesVariable, capture.c_str(), 1);
  Start();

  // Closed after 3000 ms without a packet, at the closer's next pass.
  ASSERT_TRUE(WaitUntil([&] { return Files(root_.TempDataDir(), "0* KORVID_QMS00007 - 1.wav").size() == 1; }, 60s))
      << Log();
  const fs::path wav = Files(root_.TempDataDir(), "0* KORVID_QMS00007 - 1.wav")[0];
  auto stereo = ValidAudio(wav, 6);
  ASSERT_EQ(stereo.size(), 2 * sent0.size());
  for (std::size_t i = 0; i < sent0.size(); ++i) {
    ASSERT_EQ(stereo[2 * i], sent0[i]) << i;
    ASSERT_EQ(stereo[2 * i + 1], sent1[i]) << i;
  }
  const std::string name = wav.filename().string();
  const IpCallRecord expected{name.substr(1, 19), kQms, 1, "101", "202", false};
  for (const fs::path& folder : {root_.ServiceDir(), root_.ServerDir()}) {
    auto bytes = vl::test::Bytes(folder / "ipcalldatas0");
    EXPECT_EQ(ParseIpCallRecord(bytes), expected) << folder;
  }
  EXPECT_NE(Log().find("Interfaces: 1"), std::string::npos);
  EXPECT_EQ(Stop(), 0);
}

}  // namespace
}  // namespace vl::test
