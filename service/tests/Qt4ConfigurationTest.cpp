// The configuration of QT4 recorders inside the service (TForm1 on the emulator bus, manual
// clock): each write carries the calibration of its own device, the shared offset.txt serves
// only a device without a configuration file, and a write without calibration sends and stores
// nothing. Transfer mode 2 makes the device's network QT4 object.
#include "common/ConfigBlocks.h"
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "service/tests/DigitalFixture.h"
#include "tests/support/RoadTools.h"
#include "tools/recorder-emulator/EmulatedDevice.h"
#include "tools/recorder-emulator/Qt4ScenarioSource.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kQuery = 9, kBlock = 49;

// 32 configuration bytes as the scenario's hexadecimal digits: address 10.0.0.<host>, the
// transfer mode, then 0F and the four calibration bytes.
std::string ConfigHex(std::uint8_t host, std::uint8_t mode, std::array<std::uint8_t, 4> calibration) {
  Bytes c = {2, 0x4B, 0x56, 0, 0, host, 10, 0, 0, host, 2, 0x4B, 0x56, 0, 0, 1, 10, 0, 0, 1, 0, 0, 0x13, 0x88,
             0x13, 0x88, mode, 0x0F};
  c.insert(c.end(), calibration.begin(), calibration.end());
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (auto b : c) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

// What the console sends: 0F and 90 90 90 90 in bytes 27..31.
Bytes Program(std::uint8_t host) {
  DeviceConfig c;
  c.deviceIp = {10, 0, 0, host};
  c.transferMode = 1;
  c.lineOptions = 0x0F;
  c.lineOffsets = {0x90, 0x90, 0x90, 0x90};
  auto block = BuildProgramCommand(c);
  return Bytes(block.begin(), block.end());
}

class Qt4Configuration : public FormFixture {
 protected:
  void SetUp() override { StartForm(); }

  emu::EmulatedDevice& Attach(const std::string& serial, const std::string& scenario) {
    std::string error;
    auto source = emu::Qt4ScenarioSource::Create(scenario, false, error);
    EXPECT_TRUE(source) << error;
    devices_.push_back(std::make_unique<emu::EmulatedDevice>(bus_, serial, std::move(source)));
    EXPECT_TRUE(devices_.back()->Attach(error)) << error;
    form_->UpdateDevices();
    return *devices_.back();
  }
  std::string ConfigFile(const std::string& serial) { return root_.ReadFile("VLManager/" + serial); }
  bool Logged(std::string_view text) { return root_.ReadFile("VLManager/VLService.log").find(text) != std::string::npos; }
  void Order(const std::string& name, const Bytes& content) {
    ASSERT_FALSE(WriteExchangeFile(root_.ServiceDir() / name, std::span(content)));
  }
  // The block the device was sent after its query at start; empty when none came.
  Bytes WrittenBlock(emu::EmulatedDevice& device) {
    const Bytes got = device.Received();
    if (got.size() < kQuery + kBlock) return {};
    return Bytes(got.begin() + kQuery, got.begin() + kQuery + kBlock);
  }
  // A write ordered and carried out: the thread's wait after the block passes on the clock.
  void Write(emu::EmulatedDevice& device, const std::string& serial, std::uint8_t host) {
    Order("stoprec" + serial, Program(host));
    ASSERT_TRUE(device.WaitForReceived(kQuery + kBlock, 20s));
    clock_.WaitForSleepers(2);  // the poll and the thread's wait after its write
    clock_.Advance(500ms);
    ASSERT_TRUE(device.WaitForReceived(kQuery + kBlock + kQuery, 20s));
  }

  std::vector<std::unique_ptr<emu::EmulatedDevice>> devices_;
};

TEST_F(Qt4Configuration, EachWriteCarriesTheCalibrationOfItsOwnDevice) {
  const std::string a = "KORVID_QT4X0001", b = "KORVID_QT4X0002";
  root_.WriteFile("VLManager/offset.txt", "0A1B2C3D");
  auto& deviceA = Attach(a, "0 - config " + ConfigHex(9, 1, {0x11, 0x22, 0x33, 0x44}) + "\n");
  auto& deviceB = Attach(b, "0 - config " + ConfigHex(8, 1, {0x55, 0x66, 0x77, 0x88}) + "\n");
  ASSERT_TRUE(WaitUntil([&] { return ConfigFile(a).size() == 32 && ConfigFile(b).size() == 32; }));
  // A read leaves offset.txt alone.
  EXPECT_EQ(root_.ReadFile("VLManager/offset.txt"), "0A1B2C3D");

  Write(deviceA, a, 20);
  Write(deviceB, b, 21);
  const Bytes sentA = WrittenBlock(deviceA), sentB = WrittenBlock(deviceB);
  ASSERT_EQ(sentA.size(), kBlock);
  ASSERT_EQ(sentB.size(), kBlock);
  EXPECT_EQ(Bytes(sentA.begin() + 36, sentA.begin() + 41), (Bytes{0xFF, 0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(Bytes(sentB.begin() + 36, sentB.begin() + 41), (Bytes{0xFF, 0x55, 0x66, 0x77, 0x88}));
  // Echoed: each device's answer is its file.
  ASSERT_TRUE(WaitUntil([&] { return ConfigFile(a)[9] == 20 && ConfigFile(b)[9] == 21; }));
  EXPECT_EQ(ConfigFile(a).substr(27), "\xFF\x11\x22\x33\x44");
}

// A device that never answered has no configuration file: offset.txt gives its calibration; the
// unanswered write stores nothing. Without offset.txt either, nothing is sent and the log says why.
TEST_F(Qt4Configuration, WithoutItsOwnFileOffsetTxtServesAndWithNeitherNothingIsSent) {
  const std::string serial = "KORVID_QT4X0003";
  auto& device = Attach(serial, "0 - answers none\n");
  ASSERT_TRUE(device.WaitForReceived(kQuery, 20s));

  root_.WriteFile("VLManager/offset.txt", "0a1b2C3D");
  Write(device, serial, 22);
  const Bytes sent = WrittenBlock(device);
  ASSERT_EQ(sent.size(), kBlock);
  EXPECT_EQ(Bytes(sent.begin() + 36, sent.begin() + 41), (Bytes{0xFF, 0x0A, 0x1B, 0x2C, 0x3D}));
  ASSERT_TRUE(WaitUntil([&] { return Logged("Нет ответа устройства после записи конфигурации"); }));
  EXPECT_FALSE(fs::exists(root_.ManagerDir() / serial));

  fs::remove(root_.ManagerDir() / "offset.txt");
  const std::uint64_t before = device.ReceivedTotal();
  Order("stoprec" + serial, Program(23));
  ASSERT_TRUE(WaitUntil([&] { return Logged("нет калибровки"); }));
  EXPECT_EQ(device.ReceivedTotal(), before);
  EXPECT_FALSE(fs::exists(root_.ManagerDir() / serial));
}

// Transfer mode 2 in the answer at start: the device is an endpoint with its network QT4 object.
TEST_F(Qt4Configuration, NetworkModeMakesTheNetworkObject) {
  const std::string serial = "KORVID_QT4X0004";
  Attach(serial, "0 - config " + ConfigHex(9, 2, {1, 2, 3, 4}) + "\n");
  ASSERT_TRUE(WaitUntil([&] { return form_->Net.Endpoints().size() == 1; }));
  EXPECT_EQ(form_->Net.Endpoints()[0].Address, (std::array<std::uint8_t, 4>{10, 0, 0, 9}));
  EXPECT_EQ(form_->NetDeviceObjects.Serials(), std::vector<std::string>{serial});
}

}  // namespace
}  // namespace vl::test
