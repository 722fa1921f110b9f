// The configuration cycle inside the service (TForm1 on the emulator bus, manual clock): a stored
// answer in network transfer mode registers the recorder for Ethernet, its USB loss puts it under
// the network watch, and a Q7Y search keeps the device lock free while its window is open.
#include "common/ConfigBlocks.h"
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "service/tests/DigitalFixture.h"
#include "tests/support/RoadTools.h"
#include "tools/recorder-emulator/EmulatedDevice.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const Bytes kQuery = {6, 5, 4, 3, 2, 1, 'Q', 'U', 'E'};

DeviceConfig Config(std::uint8_t mode, std::array<std::uint8_t, 4> ip) {
  DeviceConfig c;
  c.deviceMac = {2, 0x4B, 0x56, 0, 0, 9};
  c.deviceIp = ip;
  c.transferMode = mode;
  c.lineOptions = 0x0F;
  c.lineOffsets = {0x90, 0x90, 0x90, 0x90};
  return c;
}

std::string Hex27(const DeviceConfig& c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  auto bytes = EncodeDeviceConfigBlock(c);
  std::string out;
  for (std::size_t i = 0; i < 27; ++i) out += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
  return out;
}

Bytes Program(const DeviceConfig& c) {
  auto block = BuildProgramCommand(c);
  return Bytes(block.begin(), block.end());
}

class Configuration : public FormFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { StartForm(); }

  // A recorder playing the scenario as fast as the service reads it, found by the next poll.
  emu::EmulatedDevice& Attach(const std::string& serial, const std::string& scenario) {
    std::string error;
    auto source = emu::DigitalScenarioSource::Create(serial, scenario, false, error);
    EXPECT_TRUE(source) << error;
    device_ = std::make_unique<emu::EmulatedDevice>(bus_, serial, std::move(source));
    EXPECT_TRUE(device_->Attach(error)) << error;
    form_->UpdateDevices();
    return *device_;
  }
  std::string ConfigFile(const std::string& serial) { return root_.ReadFile("VLManager/" + serial); }
  void Order(const std::string& name, const Bytes& content) {
    ASSERT_FALSE(WriteExchangeFile(root_.ServiceDir() / name, std::span(content)));
  }

  std::unique_ptr<emu::EmulatedDevice> device_;
};

// The stored answer says Ethernet: the recorder becomes an endpoint with its network object. A
// later write moves it to another address; pulled from USB, it is watched at that address.
TEST_P(Configuration, NetworkModeRegistersTheRecorderAndItsLossWatchesIt) {
  const std::string serial = GetParam();
  if (serial[8] == 'B') QbRecord(0, serial, 0x55, 0x55, {});
  else QcRecord(0, serial);
  auto& device = Attach(serial, "0 - config " + Hex27(Config(2, {10, 0, 0, 9})) + "\n");
  ASSERT_TRUE(WaitUntil([&] { return form_->Net.Endpoints().size() == 1; }));
  const ipen endpoint = form_->Net.Endpoints()[0];
  EXPECT_EQ(endpoint.DeviceSerial, serial);
  EXPECT_EQ(endpoint.Address, (std::array<std::uint8_t, 4>{10, 0, 0, 9}));
  EXPECT_EQ(form_->NetDeviceObjects.Serials(), std::vector<std::string>{serial});
  EXPECT_TRUE(form_->Net.WatchList().empty());

  Order("stoprec" + serial, Program(Config(2, {10, 0, 0, 10})));
  ASSERT_TRUE(device.WaitForReceived(kQuery.size() + 49, 20s));
  clock_.WaitForSleepers(2);  // the poll and the thread's wait after its write
  clock_.Advance(500ms);
  ASSERT_TRUE(WaitUntil([&] { return ConfigFile(serial)[9] == 10; }));

  device.Unplug();
  if (serial[8] == 'B') {  // a QBX waits 500 ms before it gives its device up
    clock_.WaitForSleepers(2);
    clock_.Advance(500ms);
  }
  ASSERT_TRUE(WaitUntil([&] { return form_->Net.WatchList().size() == 1; }));
  EXPECT_EQ(form_->Net.WatchList()[0].DeviceSerial, serial);
  EXPECT_EQ(form_->Net.WatchList()[0].Address, (std::array<std::uint8_t, 4>{10, 0, 0, 10}));
  EXPECT_EQ(form_->Net.Endpoints().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Families, Configuration, ::testing::Values("KORVID_QB1X0001", "KORVID_QC1X0001"),
                         [](const auto& info) { return std::string(info.param)[8] == 'B' ? "QBX" : "QCX"; });

using Search = Configuration;

// A search order leaves the device lock free at once: a write ordered right after reaches the
// recorder with the clock still standing, and the window closes 15 s after the order.
TEST_F(Search, KeepsTheDeviceLockFreeAndItsWindowOpen15Seconds) {
  const std::string serial = "KORVID_QB1X0001";
  QbRecord(0, serial, 0x55, 0x55, {});
  auto& device = Attach(serial, "");
  ASSERT_TRUE(WaitUntil([&] { return !ConfigFile(serial).empty(); }));

  Order("stoprea" + std::string(names::kSearchSerial), {1});
  ASSERT_TRUE(WaitUntil([&] { return form_->SearchActive(); }));
  Order("stoprec" + serial, Program(Config(1, {10, 0, 0, 11})));
  ASSERT_TRUE(device.WaitForReceived(kQuery.size() + 49, 20s));
  clock_.WaitForSleepers(2);
  clock_.Advance(500ms);
  ASSERT_TRUE(WaitUntil([&] { return ConfigFile(serial)[9] == 11; }));

  EXPECT_TRUE(form_->SearchActive());
  clock_.Advance(14499ms);
  EXPECT_TRUE(form_->SearchActive());
  clock_.Advance(1ms);
  EXPECT_FALSE(form_->SearchActive());
}

}  // namespace
}  // namespace vl::test
