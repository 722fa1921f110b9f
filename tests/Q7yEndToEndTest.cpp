// A Q7Y recorder configured from a console through the real VLHttp and VLService: the service
// reads its frames from a FIFO as a capture file and sends into the sink of $VOCALON_PCAP_OUT;
// the recorder's announcements and answer are written into the FIFO while the orders wait.
#include <stdlib.h>

#include "common/ConsoleField.h"
#include "common/MakerAddress.h"
#include "common/Names.h"
#include "common/platform/PacketCapture.h"
#include "tests/ServiceFixture.h"
#include "tests/support/TestConsole.h"

namespace vl::test {
namespace {

constexpr const char* kQ7y = "KORVID_Q7YK0258";
const Mac kMac = MakerHardwareAddress(kQ7yFamilyByte, 258);
const Ip4 kIp{10, 0, 0, 58};

class Q7yService : public Service {
 protected:
  void SetUp() override {
    Service::SetUp();
    ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / "QMS", DeviceFileKind::Qms, 0, kSerialOffset,
                                 EncodeSerialField(kQ7y)));
    feed_ = std::make_unique<FrameFeed>(root_.Path() / "network");
    setenv(kPcapFilesVariable, feed_->Path().c_str(), 1);
    setenv(kPcapOutVariable, Sink().c_str(), 1);
  }
  void TearDown() override {
    feed_.reset();  // the capture's file ends
    Service::TearDown();
    unsetenv(kPcapOutVariable);
  }
  fs::path Sink() const { return root_.Path() / "sent.pcap"; }
  std::size_t Sent() const { return ReadCaptureFile(Sink()).size(); }
  // The recorder announces itself until the service has sent `count` frames.
  bool AnnounceUntilSent(std::size_t count) {
    return WaitUntil([&] {
      feed_->Send(ArpAnnounce(kMac, kIp));
      return Sent() >= count;
    }, 30s);
  }
  static FrameBytes Payload(const FrameBytes& frame) { return FrameBytes(frame.begin() + 42, frame.end()); }

  std::unique_ptr<FrameFeed> feed_;
};

TEST_F(Q7yService, AConsoleWritesAndReadsTheQ7yThroughItsAnnouncements) {
  const auto [port, pushPort] = StartWithServer();
  ASSERT_TRUE(port) << "VLHttp did not listen";
  // Known from the start: asked for its configuration at its first announcement.
  ASSERT_TRUE(AnnounceUntilSent(1)) << Log();
  EXPECT_EQ(root_.ReadFile("VLManager/read"), "10.0.0.58");

  TestConsole console("127.0.0.2", port, pushPort);
  auto login = console.Login("Administrator", "");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->result, "1");

  // The console's 246-byte block; VLHttp passes on its first 46 bytes.
  std::string block(246, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(0x20 + i % 90);
  ConsoleConnection write = console.Request('y');
  write.Send(ConsoleFieldBytes(kQ7y, 30) + block);
  ASSERT_TRUE(AnnounceUntilSent(2)) << Log();
  EXPECT_EQ(write.ReadBytes(2, 60s), std::string("\x01\x00", 2));
  FrameBytes program(8, 0);
  program.insert(program.end(), {'P', 'R', 'O'});
  program.insert(program.end(), 8, 0);
  program.insert(program.end(), block.begin(), block.begin() + 46);
  program.insert(program.end(), 6, 0);
  program.push_back(1);
  auto sent = ReadCaptureFile(Sink());
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(Payload(sent[1]), program);
  EXPECT_EQ(FrameBytes(sent[1].begin(), sent[1].begin() + 6), FrameBytes(kMac.begin(), kMac.end()));
  // The query follows half a second later.
  ASSERT_TRUE(WaitUntil([&] { return Sent() == 3; }, 30s));
  EXPECT_EQ(Payload(ReadCaptureFile(Sink())[2]), (FrameBytes{0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'U', 'E'}));

  // A read: the query at the next announcement, then the recorder's answer reaches the console.
  ConsoleConnection read = console.Request('x');
  read.Send(ConsoleFieldBytes(kQ7y, 30));
  ASSERT_TRUE(AnnounceUntilSent(4)) << Log();
  FrameBytes answer(69, 0);
  answer[0] = 'A', answer[1] = 'N', answer[2] = 'S';
  for (std::size_t i = 11; i < 69; ++i) answer[i] = static_cast<std::uint8_t>(0x40 + i);
  answer[15] = 1, answer[16] = 2;
  feed_->Send(UdpFrame({kMac, kIp, 5521}, {{0x02, 0, 0, 0, 0, 1}, {10, 0, 0, 1}, 5520}, answer));
  std::string expected = std::string("QMS-\0\x01", 6);
  expected.append(answer.begin() + 11 + 6, answer.begin() + 11 + 45);
  EXPECT_EQ(read.ReadBytes(45, 60s), expected);
  EXPECT_TRUE(fs::exists(root_.ManagerDir() / names::kReadDoneFlag));

  feed_->Close();
  EXPECT_EQ(Stop(), 0);
}

}  // namespace
}  // namespace vl::test
