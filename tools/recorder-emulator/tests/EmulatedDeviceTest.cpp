// Emulated devices seen through the host's side of the bus, as the service will see them.
#include "tools/recorder-emulator/EmulatedDevice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/platform/EmulatorUsbBus.h"
#include "tools/recorder-emulator/FileSource.h"
#include "tools/recorder-emulator/PatternSource.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl::emu {
namespace {

std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

std::vector<std::uint8_t> Pattern251() { return Counting(251); }

// Answers every host write with "ANS" and the bytes it was sent, as a configurable recorder
// answers its query; streams nothing otherwise.
class AnsweringSource : public StreamSource {
 public:
  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) override {
    std::size_t n = std::min(maxBytes, queued_.size());
    out.insert(out.end(), queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(n));
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(n));
    return true;
  }
  void HostWrote(std::span<const std::uint8_t> bytes) override {
    queued_.insert(queued_.end(), {'A', 'N', 'S'});
    queued_.insert(queued_.end(), bytes.begin(), bytes.end());
  }

 private:
  std::vector<std::uint8_t> queued_;
};

class EmulatedDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vl-emu-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    folder_ = tmpl;
    bus_ = std::make_unique<EmulatorUsbBus>(folder_);
  }
  void TearDown() override {
    devices_.clear();
    fs::remove_all(folder_);
  }

  EmulatedDevice& Attach(const std::string& serial, std::unique_ptr<StreamSource> source, DeviceOptions options = {}) {
    devices_.push_back(std::make_unique<EmulatedDevice>(folder_, serial, std::move(source), options));
    std::string error;
    EXPECT_TRUE(devices_.back()->Attach(error)) << error;
    return *devices_.back();
  }

  UsbDevice Open(const std::string& serial, std::uint32_t readTimeoutMs = 5000) {
    UsbDevice device;
    EXPECT_EQ(bus_->OpenBySerial(serial, device), UsbStatus::Ok) << serial;
    EXPECT_EQ(device.SetTimeouts(readTimeoutMs, 0), UsbStatus::Ok);
    return device;
  }

  std::vector<std::string> Listed() {
    std::vector<UsbDeviceInfo> devices;
    EXPECT_EQ(bus_->ListDevices(devices), UsbStatus::Ok);
    std::vector<std::string> serials;
    for (const auto& d : devices) serials.push_back(d.serial);
    return serials;
  }

  // Reads n bytes in the capture threads' way: fixed-size reads until enough arrived.
  static std::vector<std::uint8_t> ReadExactly(UsbDevice& device, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::size_t total = 0;
    while (total < n) {
      std::size_t got = 0;
      UsbStatus status = device.Read(bytes.data() + total, std::min<std::size_t>(1028, n - total), got);
      if (status != UsbStatus::Ok || got == 0) break;
      total += got;
    }
    bytes.resize(total);
    return bytes;
  }

  fs::path folder_;
  std::unique_ptr<EmulatorUsbBus> bus_;
  std::vector<std::unique_ptr<EmulatedDevice>> devices_;
};

TEST_F(EmulatedDeviceTest, AttachedDevicesAreListedInOrderUntilUnplugged) {
  EmulatedDevice& second = Attach("KORVID_T0000002", std::make_unique<PatternSource>(Pattern251()));
  Attach("KORVID_B0000001", std::make_unique<PatternSource>(Pattern251()));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"KORVID_B0000001", "KORVID_T0000002"}));

  second.Unplug();
  EXPECT_FALSE(second.IsAttached());
  EXPECT_FALSE(fs::exists(folder_ / "KORVID_T0000002"));
  EXPECT_EQ(Listed(), std::vector<std::string>{"KORVID_B0000001"});
  UsbDevice device;
  EXPECT_EQ(bus_->OpenBySerial("KORVID_T0000002", device), UsbStatus::DeviceNotFound);
}

TEST_F(EmulatedDeviceTest, BytesFlowBothWaysExactly) {
  EmulatedDevice& emulated = Attach("KORVID_T0000001", std::make_unique<PatternSource>(Pattern251(), 300000));
  UsbDevice device = Open("KORVID_T0000001");
  EXPECT_EQ(ReadExactly(device, 300000), Counting(300000));

  std::vector<std::uint8_t> command = {6, 5, 4, 3, 2, 1, 'P', 'R', 'O'};
  command.resize(49, 0x90);
  std::size_t written = 0;
  ASSERT_EQ(device.Write(command.data(), command.size(), written), UsbStatus::Ok);
  ASSERT_EQ(device.Write("QRY", 3, written), UsbStatus::Ok);
  ASSERT_TRUE(emulated.WaitForReceived(52, 10s));
  std::vector<std::uint8_t> expected(52);  // sized once: GCC 12 misreads an insert at the end
  std::copy(command.begin(), command.end(), expected.begin());
  std::copy_n("QRY", 3, expected.begin() + 49);
  EXPECT_EQ(emulated.Received(), expected);

  // The stream has ended but the device stays attached: reads time out empty.
  ASSERT_EQ(device.SetTimeouts(50, 0), UsbStatus::Ok);
  std::uint8_t buffer[16];
  std::size_t got = 99;
  EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::Ok);
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(emulated.StreamEnded());
  EXPECT_EQ(emulated.BytesSent(), 300000u);
}

TEST_F(EmulatedDeviceTest, ReadHonoursTheTimeoutWithAShortStream) {
  Attach("KORVID_C0000001", std::make_unique<PatternSource>(Pattern251(), 10));
  UsbDevice device = Open("KORVID_C0000001", 300);
  std::uint8_t buffer[640];
  std::size_t got = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::Ok);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + got), Counting(10));
  EXPECT_GE(elapsed, 250ms);
  EXPECT_LT(elapsed, 10s);
}

TEST_F(EmulatedDeviceTest, UnplugDeliversWhatWentOutThenFailsTheNextRead) {
  EmulatedDevice& emulated = Attach("KORVID_T0000001", std::make_unique<PatternSource>(Pattern251()));
  UsbDevice device = Open("KORVID_T0000001");
  ASSERT_EQ(ReadExactly(device, 5000), Counting(5000));
  emulated.Unplug();

  std::vector<std::uint8_t> buffer(1028);
  std::uint64_t total = 5000;
  UsbStatus status;
  std::size_t got = 0;
  while ((status = device.Read(buffer.data(), buffer.size(), got)) == UsbStatus::Ok) {
    ASSERT_GT(got, 0u) << "an unplugged device must not look like a quiet one";
    total += got;
  }
  EXPECT_EQ(status, UsbStatus::IoError);
  EXPECT_EQ(total, emulated.BytesSent());
  EXPECT_EQ(device.Read(buffer.data(), buffer.size(), got), UsbStatus::IoError);
  std::size_t written = 0;
  EXPECT_EQ(device.Write("x", 1, written), UsbStatus::IoError);
  EXPECT_EQ(device.Close(), UsbStatus::Ok);
}

TEST_F(EmulatedDeviceTest, UnplugAtEndOfAFile) {
  std::vector<std::uint8_t> bytes = Counting(70000);
  fs::path file = folder_ / "stream.bin";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string error;
  DeviceOptions options;
  options.unplugAtEnd = true;
  EmulatedDevice& emulated = Attach("KORVID_M0000001", FileSource::Open(file, false, error), options);
  UsbDevice device = Open("KORVID_M0000001");
  EXPECT_EQ(ReadExactly(device, 80000), bytes);
  std::uint8_t buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::IoError);
  EXPECT_TRUE(emulated.WaitUntilUnplugged(10s));
  EXPECT_TRUE(Listed().empty());
}

TEST_F(EmulatedDeviceTest, PacedStreamStillDeliversEveryByte) {
  DeviceOptions options;
  options.bytesPerSecond = 200000;
  Attach("KORVID_T0000001", std::make_unique<PatternSource>(Pattern251()), options);
  UsbDevice device = Open("KORVID_T0000001");
  EXPECT_EQ(ReadExactly(device, 3000), Counting(3000));
}

TEST_F(EmulatedDeviceTest, TheSourceAnswersWhatTheHostWrote) {
  Attach("KORVID_T4000001", std::make_unique<AnsweringSource>());
  UsbDevice device = Open("KORVID_T4000001");
  std::size_t written = 0;
  ASSERT_EQ(device.Write("QUERY", 5, written), UsbStatus::Ok);
  std::vector<std::uint8_t> answer = ReadExactly(device, 8);
  EXPECT_EQ(std::string(answer.begin(), answer.end()), "ANSQUERY");
}

TEST_F(EmulatedDeviceTest, TheHostMayCloseAndOpenAgain) {
  EmulatedDevice& emulated = Attach("KORVID_Q0000001", std::make_unique<AnsweringSource>());
  for (std::string word : {"one", "two"}) {
    UsbDevice device = Open("KORVID_Q0000001");
    ASSERT_TRUE(emulated.WaitForHost(10s));
    std::size_t written = 0;
    ASSERT_EQ(device.Write(word.data(), word.size(), written), UsbStatus::Ok);
    std::vector<std::uint8_t> answer = ReadExactly(device, 6);
    EXPECT_EQ(std::string(answer.begin(), answer.end()), "ANS" + word);
    EXPECT_EQ(device.Close(), UsbStatus::Ok);
  }
  EXPECT_TRUE(emulated.WaitForReceived(6, 10s));
  std::vector<std::uint8_t> received = emulated.Received();
  EXPECT_EQ(std::string(received.begin(), received.end()), "onetwo");
}

TEST_F(EmulatedDeviceTest, ASecondOpenerFindsTheDeviceBusy) {
  Attach("KORVID_T0000001", std::make_unique<PatternSource>(Pattern251()));
  UsbDevice first = Open("KORVID_T0000001");
  ASSERT_EQ(ReadExactly(first, 100), Counting(100));
  UsbDevice second = Open("KORVID_T0000001");
  std::uint8_t buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(second.Read(buffer, sizeof buffer, got), UsbStatus::IoError);
  std::vector<std::uint8_t> rest = Pattern251();
  rest.erase(rest.begin(), rest.begin() + 100);
  EXPECT_EQ(ReadExactly(first, 151), rest) << "the first host reads on undisturbed";
}

TEST_F(EmulatedDeviceTest, AStaleSocketIsNotADeviceAndIsReplacedOnAttach) {
  // A player that died: its socket file stays, nobody listens.
  {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = (folder_ / "KORVID_T0000001").native();
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    close(fd);
  }
  ASSERT_TRUE(fs::is_socket(folder_ / "KORVID_T0000001"));
  EXPECT_TRUE(Listed().empty());
  UsbDevice device;
  EXPECT_EQ(bus_->OpenBySerial("KORVID_T0000001", device), UsbStatus::DeviceNotFound);

  Attach("KORVID_T0000001", std::make_unique<PatternSource>(Pattern251()));
  EXPECT_EQ(Listed(), std::vector<std::string>{"KORVID_T0000001"});
  UsbDevice opened = Open("KORVID_T0000001");
  EXPECT_EQ(ReadExactly(opened, 10), Counting(10));
}

TEST_F(EmulatedDeviceTest, AttachRefusesNamesItCannotOwn) {
  Attach("KORVID_T0000001", std::make_unique<PatternSource>(Pattern251()));
  std::ofstream(folder_ / "KORVID_T0000009") << "not a socket";
  for (const std::string& serial : std::vector<std::string>{"KORVID_T0000001", "KORVID_T0000009", "", "../KORVID_T000001", ".KORVID_T000001",
                             std::string(120, 'K')}) {
    EmulatedDevice device(folder_, serial, std::make_unique<PatternSource>(Pattern251()));
    std::string error;
    EXPECT_FALSE(device.Attach(error)) << serial;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(Listed(), std::vector<std::string>{"KORVID_T0000001"}) << "the holder keeps its device";
  UsbDevice device = Open("KORVID_T0000001");
  EXPECT_EQ(ReadExactly(device, 10), Counting(10));
}

// A host that writes for long (a QT4 playing messages) leaves only the last bytes kept.
TEST_F(EmulatedDeviceTest, KeepsOnlyTheLastBytesTheHostWrote) {
  DeviceOptions options;
  options.keptReceived = 1000;
  EmulatedDevice& emulated = Attach("KORVID_T0000003", std::make_unique<PatternSource>(Pattern251()), options);
  UsbDevice device = Open("KORVID_T0000003");
  const std::vector<std::uint8_t> written = Counting(5000);
  for (std::size_t at = 0; at < written.size(); at += 169) {
    std::size_t n = 0;
    ASSERT_EQ(device.Write(written.data() + at, std::min<std::size_t>(169, written.size() - at), n), UsbStatus::Ok);
  }
  ASSERT_TRUE(emulated.WaitForReceived(5000, 10s));
  EXPECT_EQ(emulated.ReceivedTotal(), 5000u);
  EXPECT_EQ(emulated.Received(), std::vector<std::uint8_t>(written.end() - 1000, written.end()));
}


}  // namespace
}  // namespace vl::emu
