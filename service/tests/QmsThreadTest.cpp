// GetQMSThread on the emulator bus: the read of the configuration at start, the frames of a
// device on USB handed to its sink, none of a device in network transfer mode, and the loss of
// the device (offline mark, network watch).
#include <mutex>

#include "common/Names.h"
#include "service/NetworkDevices.h"
#include "service/QmsCaptureThread.h"
#include "service/tests/DigitalFixture.h"
#include "tests/support/RoadTools.h"
#include "tools/recorder-emulator/EmulatedDevice.h"
#include "tools/recorder-emulator/QmsFrameSource.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kQms = "KORVID_QMS00007";

class Frames : public QmsFrameSink {
 public:
  explicit Frames(std::shared_ptr<std::vector<Bytes>> seen, std::shared_ptr<std::mutex> mutex)
      : seen_(std::move(seen)), mutex_(std::move(mutex)) {}
  void ParseQMSFrame(std::span<const std::uint8_t> frame) override {
    std::lock_guard lock(*mutex_);
    seen_->emplace_back(frame.begin(), frame.end());
  }

 private:
  std::shared_ptr<std::vector<Bytes>> seen_;
  std::shared_ptr<std::mutex> mutex_;
};

// 241 configuration bytes: hardware address 02 4B 56 00 00 07, address 10.0.0.7, the mode.
Bytes Config(std::uint8_t mode) {
  Bytes c(241, 0);
  const Bytes head = {0x02, 0x4B, 0x56, 0x00, 0x00, 0x07, 10, 0, 0, 7};
  std::copy(head.begin(), head.end(), c.begin());
  c[20] = mode;
  for (std::size_t i = 46; i < c.size(); ++i) c[i] = static_cast<std::uint8_t>(i);
  return c;
}

// 200 frames of 300 bytes: more than the answer's read at start takes in.
std::vector<Bytes> BuiltFrames() {
  std::vector<Bytes> frames;
  for (int f = 0; f < 200; ++f) {
    Bytes b(300);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(f + i * 7);
    frames.push_back(std::move(b));
  }
  return frames;
}

class QmsThread : public DigitalFixture, public ::testing::WithParamInterface<std::uint8_t> {
 protected:
  QmsThread() : net_({[this] { ++sniffers_; }, {}, {}, {}}, {}) {
    context_.net = &net_;
    context_.qmsFrames = [this](const CaptureContext&, const std::string&) {
      return std::make_unique<Frames>(seen_, seenMutex_);
    };
    EXPECT_TRUE(WriteDeviceField(root_.ManagerDir() / "QMS", DeviceFileKind::Qms, 1, kSerialOffset,
                                 EncodeSerialField(kQms)));
    SetRecordByte(DeviceFileKind::Qms, 1, kOnlineMarkOffset, '+');
  }
  ~QmsThread() override { thread_.reset(); }

  std::vector<Bytes> Seen() {
    std::lock_guard lock(*seenMutex_);
    return *seen_;
  }

  NetworkDevices net_;
  std::atomic<int> sniffers_{0};
  std::shared_ptr<std::vector<Bytes>> seen_ = std::make_shared<std::vector<Bytes>>();
  std::shared_ptr<std::mutex> seenMutex_ = std::make_shared<std::mutex>();
  std::unique_ptr<GetQMSThread> thread_;
};

// Transfer mode 1: every frame after the first whole one goes to the sink. Mode 2: the device is
// registered for the network with its address, and nothing of its USB stream goes on; pulled
// from USB it is marked offline and watched with its hardware address.
TEST_P(QmsThread, OnUsbHandsItsFramesOnAndInNetworkModeNone) {
  const std::uint8_t mode = GetParam();
  const std::vector<Bytes> frames = BuiltFrames();
  std::vector<Bytes> pieces;
  for (const auto& f : frames) pieces.push_back(emu::QmsFrameSource::Framed(f));
  auto source = std::make_unique<emu::QmsFrameSource>(pieces);
  ASSERT_TRUE(source->Responder().SetConfig(Config(mode)));
  emu::EmulatedDevice device(root_.Path() / "bus", kQms, std::move(source));
  std::string error;
  ASSERT_TRUE(device.Attach(error)) << error;
  EmulatorUsbBus bus(root_.Path() / "bus");
  thread_ = GetQMSThread::Start(context_, bus, kQms);

  clock_.WaitForSleepers(1);  // the exchange waits 500 ms, also before a read
  clock_.Advance(500ms);
  ASSERT_TRUE(WaitUntil([&] { return ReadAll(root_.ManagerDir() / kQms).size() == 206; }));
  const Bytes config = Config(mode);
  const Bytes stored(config.begin(), config.begin() + 206);
  const std::string file = ReadAll(root_.ManagerDir() / kQms);
  EXPECT_EQ(Bytes(file.begin(), file.end()), stored);

  // Everything sent, the device goes: the thread reads the rest, then finds it gone.
  ASSERT_TRUE(WaitUntil([&] { return device.BytesSent() == 200 * 305 + 244; }));
  device.Unplug();
  clock_.WaitForSleepers(1);
  clock_.Advance(500ms);
  ASSERT_TRUE(WaitUntil([&] { return thread_->Finished(); }));

  EXPECT_EQ(RecordByte(DeviceFileKind::Qms, 1, kOnlineMarkOffset), '-');
  EXPECT_EQ(LogCount("Ошибка передачи данных."), 1u);
  const auto seen = Seen();
  if (mode == 1) {
    // A run of the frames as built, up to the last; the read at start took in those before it.
    ASSERT_GT(seen.size(), 50u);
    EXPECT_EQ(seen, std::vector<Bytes>(frames.end() - static_cast<std::ptrdiff_t>(seen.size()), frames.end()));
    EXPECT_TRUE(net_.Endpoints().empty());
    EXPECT_TRUE(net_.WatchList().empty());
    EXPECT_TRUE(fs::exists(root_.ManagerDir() / (std::string(names::kHeartbeatPrefix) + kQms)));
    return;
  }
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(sniffers_, 1);
  ASSERT_EQ(net_.Endpoints().size(), 1u);
  EXPECT_EQ(net_.Endpoints()[0].DeviceSerial, kQms);
  EXPECT_EQ(net_.Endpoints()[0].DeviceId, (std::array<std::uint8_t, 6>{0x02, 0x4B, 0x56, 0x00, 0, 7}));
  ASSERT_EQ(net_.WatchList().size(), 1u);
  EXPECT_EQ(net_.WatchList()[0].DeviceSerial, kQms);
  EXPECT_EQ(net_.WatchList()[0].DeviceId, (std::array<std::uint8_t, 6>{0x02, 0x4B, 0x56, 0x00, 0, 7}));
}

INSTANTIATE_TEST_SUITE_P(TransferModes, QmsThread, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "Usb" : "Network"; });

}  // namespace
}  // namespace vl::test
