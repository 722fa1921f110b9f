// The network QBX and QCX objects of the main form: created at start for the recorders the
// device files register for Ethernet, fed by the packet capture with their datagrams like their
// USB twins, and untouched when a USB twin of the same serial comes and goes.
#include <thread>

#include "service/tests/DigitalFixture.h"
#include "tests/support/NetFrames.h"
#include "tests/support/RoadTools.h"
#include "tools/recorder-emulator/EmulatedDevice.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQcx = "KORVID_QC1X0001";

std::unique_ptr<emu::DigitalStreamGenerator> QcGenerator(const std::string& scenario) {
  return test::Generator(emu::DigitalFraming::Qc, scenario);
}

// Blocks as datagrams carry them: cut after a marker, so the next begins with the pair byte,
// and elsewhere.
std::vector<std::span<const std::uint8_t>> Datagrams(std::span<const std::uint8_t> stream) {
  std::vector<std::span<const std::uint8_t>> out;
  std::size_t at = 0, n = 0;
  while (at < stream.size()) {
    std::size_t size = std::min<std::size_t>(n++ % 2 ? 1001 : 600, stream.size() - at);
    // Every other block ends with a marker.
    if (n % 2 == 0)
      while (at + size < stream.size() && stream[at + size - 1] != 0xFF) ++size;
    out.push_back(stream.subspan(at, size));
    at += size;
  }
  return out;
}

class NetRecorders : public FormFixture {
 protected:
  void SetUp() override {
    QcRecord(1, kQcx);
    // Its configuration: transfer mode 2 (Ethernet), address 10.0.0.7.
    std::string config(32, '\0');
    config[26] = 2;
    config[6] = 10, config[9] = 7;
    root_.WriteFile("VLManager/" + std::string(kQcx), config);
    StartForm();
  }

  // Each block as the capture sees it: a datagram from the recorder's address whose stream part
  // begins at frame offset 44, no frame longer than the capture walks.
  void Feed(std::span<const std::uint8_t> stream) {
    const Station qcx{{0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}, {10, 0, 0, 7}, 5522};
    const Station pc{{0x00, 0x01, 0x02, 0x03, 0x04, 0x05}, {10, 0, 0, 1}, 5521};
    std::vector<std::span<const std::uint8_t>> pieces;
    for (auto block : Datagrams(stream))
      for (std::size_t at = 0; at < block.size(); at += 1500) pieces.push_back(block.subspan(at, std::min<std::size_t>(1500, block.size() - at)));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      FrameBytes payload{0x51, 0x43};
      payload.insert(payload.end(), pieces[i].begin(), pieces[i].end());
      // A piece too small for a frame of its own rides with the next.
      while (payload.size() < 16 && i + 1 < pieces.size()) {
        ++i;
        payload.insert(payload.end(), pieces[i].begin(), pieces[i].end());
      }
      form_->Packets()->HandlePacket(UdpFrame(qcx, pc, payload));
    }
  }
};

TEST_F(NetRecorders, ANetworkQcxRecordsLikeItsUsbTwinAndOutlivesIt) {
  EXPECT_EQ(form_->NetDeviceObjects.Serials(), (std::vector<std::string>{kQcx}));
  ASSERT_EQ(form_->Net.WatchList().size(), 1u);

  // A whole call: side 32 for one second, ended by two seconds of idle codes.
  auto call = QcGenerator("0 32 on\n1000 32 off\n");
  Feed(call->Render(8000 * 4));
  // The end of a call is renamed by the rename workers, not by the feeding thread.
  ASSERT_TRUE(WaitUntil([&] { return Recordings('0', "32").size() == 1; }));
  auto done = Recordings('0', "32");
  EXPECT_EQ(Audio(done[0]), call->SentAudio(5, 32, 8000 + 16382));

  // A long call on side 11 in progress on the network...
  auto longCall = QcGenerator("0 11 on\n");
  const auto stream = longCall->Render(8000 * 4);
  const std::size_t second = 8000 * 24;
  Feed(std::span(stream).first(second + second / 2));
  ASSERT_EQ(Recordings('3', "11").size(), 1u);
  const fs::path inProgress = Recordings('3', "11")[0];
  const auto sizeBefore = fs::file_size(inProgress);

  // ... while the same recorder, attached by USB, records a call of its own and is unplugged.
  std::string error;
  auto source = emu::DigitalScenarioSource::Create(emu::DigitalFraming::Qc, "0 21 on\n500 - unplug\n", false, error);
  ASSERT_TRUE(source) << error;
  emu::EmulatedDevice usb(bus_, kQcx, std::move(source), {.unplugAtEnd = true});
  ASSERT_TRUE(usb.Attach(error)) << error;
  form_->UpdateDevices();
  ASSERT_TRUE(WaitUntil([&] { return form_->LiveDevices().empty() && Recordings('0', "21").size() == 1; }));
  EXPECT_EQ(RecordByte(DeviceFileKind::Qc, 1, 3), '-');
  EXPECT_TRUE(fs::exists(inProgress));

  // The network call goes on into the same file.
  Feed(std::span(stream).subspan(second + second / 2, second));
  EXPECT_GT(fs::file_size(inProgress), sizeBefore);
  form_->FormDestroy();
  auto finished = Recordings('0', "11");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(Audio(finished[0]), longCall->SentAudio(0, 32, 8000 * 5 / 2));
}

}  // namespace
}  // namespace vl::test
