// The emulator bus against plain sockets playing the devices, so that the bus is checked
// independently of the recorder emulator.
#include "common/platform/EmulatorUsbBus.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <thread>

#include "common/Names.h"
#include "common/platform/FtdiUsbBus.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl {
namespace {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vl-usb-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// A device socket in the bus folder and the device end of the host's connection.
class Peer {
 public:
  Peer(const fs::path& folder, const std::string& serial, bool listening = true) {
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = (folder / serial).native();
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind");
    if (listening && listen(listen_, 4) != 0) throw std::runtime_error("listen");
  }
  ~Peer() {
    if (conn_ >= 0) close(conn_);
    if (listen_ >= 0) close(listen_);
  }
  void Accept() { conn_ = accept(listen_, nullptr, nullptr); }
  // Leaves the socket file behind with nobody listening, as a player that died would.
  void Die() {
    close(listen_);
    listen_ = -1;
  }
  void Hangup() {
    close(conn_);
    conn_ = -1;
  }
  void Send(const std::vector<unsigned char>& bytes) const {
    ASSERT_EQ(send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<unsigned char> Receive(std::size_t n) const {
    std::vector<unsigned char> bytes(n);
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = recv(conn_, bytes.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    bytes.resize(got);
    return bytes;
  }

 private:
  int listen_ = -1;
  int conn_ = -1;
};

std::vector<unsigned char> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> bytes(n);
  for (auto& b : bytes) b = static_cast<unsigned char>(gen());
  return bytes;
}

std::vector<std::string> Serials(UsbBus& bus) {
  std::vector<UsbDeviceInfo> devices;
  EXPECT_EQ(bus.ListDevices(devices), UsbStatus::Ok);
  std::vector<std::string> serials;
  for (const auto& d : devices) serials.push_back(d.serial);
  return serials;
}

class EmulatorUsbBusTest : public ::testing::Test {
 protected:
  // Opens serial, answering the connection on the peer's side.
  UsbDevice Open(Peer& peer, const std::string& serial) {
    UsbDevice device;
    EXPECT_EQ(bus_.OpenBySerial(serial, device), UsbStatus::Ok);
    peer.Accept();
    return device;
  }

  TempDir folder_;
  EmulatorUsbBus bus_{folder_.Path()};
};

TEST_F(EmulatorUsbBusTest, ListsListeningSocketsOnlyInSortedOrder) {
  Peer second(folder_.Path(), "KORVID_T0000002");
  Peer first(folder_.Path(), "KORVID_T0000001");
  Peer stale(folder_.Path(), "KORVID_T0000003");
  stale.Die();
  Peer notListening(folder_.Path(), "KORVID_T0000004", false);
  Peer hidden(folder_.Path(), ".KORVID_T000005");
  std::ofstream(folder_.Path() / "KORVID_T0000006") << "a plain file";
  fs::create_directory(folder_.Path() / "KORVID_T0000007");

  EXPECT_EQ(Serials(bus_), (std::vector<std::string>{"KORVID_T0000001", "KORVID_T0000002"}));
}

TEST_F(EmulatorUsbBusTest, FindsItsListenersThroughAnotherSpellingOfTheFolder) {
  Peer device(folder_.Path(), "KORVID_T0000001");
  fs::create_directory(folder_.Path() / "sub");
  EmulatorUsbBus roundabout(folder_.Path() / "sub" / "..");
  EXPECT_EQ(Serials(roundabout), std::vector<std::string>{"KORVID_T0000001"});
}

TEST_F(EmulatorUsbBusTest, MissingFolderIsAnEmptyBus) {
  EmulatorUsbBus bus(folder_.Path() / "absent");
  EXPECT_TRUE(Serials(bus).empty());
}

TEST_F(EmulatorUsbBusTest, OpeningWhatIsNotAttachedFailsAndLeavesTheHandleEmpty) {
  Peer stale(folder_.Path(), "KORVID_T0000003");
  stale.Die();
  std::ofstream(folder_.Path() / "KORVID_T0000006") << "a plain file";
  for (const std::string& serial : std::vector<std::string>{"KORVID_T0000001", "KORVID_T0000003", "KORVID_T0000006", "", "../x",
                             "a/b", std::string(200, 'K')}) {
    UsbDevice device;
    EXPECT_EQ(bus_.OpenBySerial(serial, device), UsbStatus::DeviceNotFound) << serial;
    EXPECT_FALSE(device.IsOpen());
    unsigned char buffer[4];
    std::size_t got = 99;
    EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::InvalidHandle);
    EXPECT_EQ(got, 0u);
  }
}

TEST_F(EmulatorUsbBusTest, ReadReturnsWhatArrivedWhenTheTimeoutPasses) {
  Peer peer(folder_.Path(), "KORVID_T0000001");
  UsbDevice device = Open(peer, "KORVID_T0000001");
  ASSERT_EQ(device.SetTimeouts(300, 0), UsbStatus::Ok);
  peer.Send({1, 2, 3});

  unsigned char buffer[1028];
  std::size_t got = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::Ok);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + got), (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_GE(elapsed, 250ms);
  EXPECT_LT(elapsed, 5s);

  // Nothing at all: a time-out with no bytes is not an error.
  EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::Ok);
  EXPECT_EQ(got, 0u);
}

TEST_F(EmulatorUsbBusTest, ReadReturnsAsSoonAsAllBytesArrived) {
  Peer peer(folder_.Path(), "KORVID_T0000001");
  UsbDevice device = Open(peer, "KORVID_T0000001");
  ASSERT_EQ(device.SetTimeouts(60000, 0), UsbStatus::Ok);
  std::thread sender([&] {
    peer.Send({1, 2, 3, 4});
    std::this_thread::sleep_for(20ms);
    peer.Send({5, 6, 7, 8, 9});
  });
  unsigned char buffer[8];
  std::size_t got = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::Ok);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  sender.join();
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + got), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(device.Read(buffer, 1, got), UsbStatus::Ok);
  EXPECT_EQ(buffer[0], 9);
}

TEST_F(EmulatorUsbBusTest, BytesFlowBothWaysExactly) {
  Peer peer(folder_.Path(), "KORVID_Q0000001");
  UsbDevice device = Open(peer, "KORVID_Q0000001");
  ASSERT_EQ(device.SetTimeouts(10000, 10000), UsbStatus::Ok);
  // More than the socket buffers hold, so both sides must keep up with each other.
  std::vector<unsigned char> up = RandomBytes(600000, 1), down = RandomBytes(700000, 2);
  std::vector<unsigned char> received;
  std::thread player([&] {
    received = peer.Receive(up.size());
    peer.Send(down);
  });
  std::size_t written = 0;
  EXPECT_EQ(device.Write(up.data(), up.size(), written), UsbStatus::Ok);
  EXPECT_EQ(written, up.size());
  std::vector<unsigned char> read(down.size());
  std::size_t total = 0;
  while (total < read.size()) {
    std::size_t got = 0;
    ASSERT_EQ(device.Read(read.data() + total, std::min<std::size_t>(2000, read.size() - total), got),
              UsbStatus::Ok);
    ASSERT_GT(got, 0u);
    total += got;
  }
  player.join();
  EXPECT_TRUE(received == up);
  EXPECT_TRUE(read == down);
}

TEST_F(EmulatorUsbBusTest, HangupDeliversPendingBytesThenFailsReadsAndWrites) {
  Peer peer(folder_.Path(), "KORVID_T0000001");
  UsbDevice device = Open(peer, "KORVID_T0000001");
  ASSERT_EQ(device.SetTimeouts(5000, 0), UsbStatus::Ok);
  peer.Send({7, 8, 9});
  peer.Hangup();

  unsigned char buffer[16];
  std::size_t got = 0;
  EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::Ok);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(device.Read(buffer, sizeof buffer, got), UsbStatus::IoError);
  EXPECT_EQ(got, 0u);
  std::size_t written = 0;
  EXPECT_EQ(device.Write(buffer, 4, written), UsbStatus::IoError);
  EXPECT_EQ(device.Close(), UsbStatus::Ok);
  EXPECT_EQ(device.Close(), UsbStatus::InvalidHandle);
}

TEST_F(EmulatorUsbBusTest, WriteToAGonePeerIsAnErrorNotATimeout) {
  Peer peer(folder_.Path(), "KORVID_B0000001");
  UsbDevice device = Open(peer, "KORVID_B0000001");
  ASSERT_EQ(device.SetTimeouts(1000, 1000), UsbStatus::Ok);
  peer.Hangup();
  std::vector<unsigned char> command(49, 0x42);
  std::size_t written = 0;
  EXPECT_EQ(device.Write(command.data(), command.size(), written), UsbStatus::IoError);
}

TEST_F(EmulatorUsbBusTest, WriteTimeoutReturnsWhatWentOut) {
  Peer peer(folder_.Path(), "KORVID_B0000001");
  UsbDevice device = Open(peer, "KORVID_B0000001");
  ASSERT_EQ(device.SetTimeouts(1000, 100), UsbStatus::Ok);
  std::vector<unsigned char> flood(16 << 20);  // the peer never reads
  std::size_t written = 0;
  EXPECT_EQ(device.Write(flood.data(), flood.size(), written), UsbStatus::Ok);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, flood.size());
}

TEST_F(EmulatorUsbBusTest, SettingsAreCheckedAndOnlyShapeThisSide) {
  Peer peer(folder_.Path(), "KORVID_T0000001");
  UsbDevice device = Open(peer, "KORVID_T0000001");
  UsbDevice empty;
  EXPECT_EQ(device.SetDataCharacteristics(UsbWordLength::Bits8, UsbStopBits::One, UsbParity::None), UsbStatus::Ok);
  EXPECT_EQ(device.SetDataCharacteristics(static_cast<UsbWordLength>(9), UsbStopBits::One, UsbParity::None),
            UsbStatus::InvalidParameter);
  EXPECT_EQ(device.SetDataCharacteristics(UsbWordLength::Bits8, static_cast<UsbStopBits>(1), UsbParity::None),
            UsbStatus::InvalidParameter);
  EXPECT_EQ(device.SetDataCharacteristics(UsbWordLength::Bits8, UsbStopBits::One, static_cast<UsbParity>(5)),
            UsbStatus::InvalidParameter);
  EXPECT_EQ(empty.SetDataCharacteristics(UsbWordLength::Bits8, UsbStopBits::One, UsbParity::None),
            UsbStatus::InvalidHandle);

  struct BaudCase {
    std::uint32_t baud;
    UsbStatus status;
  } bauds[] = {{460800, UsbStatus::Ok}, {9600, UsbStatus::Ok}, {0, UsbStatus::InvalidBaudRate},
               {50000000, UsbStatus::InvalidBaudRate}};
  for (auto c : bauds) EXPECT_EQ(device.SetBaudRate(c.baud), c.status) << c.baud;
  EXPECT_EQ(empty.SetBaudRate(460800), UsbStatus::InvalidHandle);

  struct SizeCase {
    std::uint32_t in, out;
    UsbStatus status;
  } sizes[] = {{8192, 8192, UsbStatus::Ok},
               {64000, 64000, UsbStatus::Ok},
               {0, 8192, UsbStatus::InvalidParameter},
               {8192, 70000, UsbStatus::InvalidParameter}};
  for (auto c : sizes) EXPECT_EQ(device.SetUsbParameters(c.in, c.out), c.status) << c.in << "/" << c.out;
  EXPECT_EQ(empty.SetUsbParameters(8192, 8192), UsbStatus::InvalidHandle);
  EXPECT_EQ(empty.SetTimeouts(1000, 0), UsbStatus::InvalidHandle);

  // None of it reaches the device: the first bytes it sees are the host's own.
  std::size_t written = 0;
  ASSERT_EQ(device.Write("PRO", 3, written), UsbStatus::Ok);
  EXPECT_EQ(peer.Receive(3), (std::vector<unsigned char>{'P', 'R', 'O'}));
}

TEST_F(EmulatorUsbBusTest, OpeningIntoAnOpenHandleClosesTheOldConnection) {
  Peer first(folder_.Path(), "KORVID_T0000001");
  Peer second(folder_.Path(), "KORVID_T0000002");
  UsbDevice device = Open(first, "KORVID_T0000001");
  ASSERT_EQ(bus_.OpenBySerial("KORVID_T0000002", device), UsbStatus::Ok);
  second.Accept();
  EXPECT_TRUE(first.Receive(1).empty()) << "the first device sees its host hang up";
}

TEST(MakeUsbBus, ChoosesTheEmulatorWhenItsFolderIsNamed) {
  std::string env(names::kUsbEmulatorEnv);
  TempDir folder;
  setenv(env.c_str(), folder.Path().c_str(), 1);
  auto bus = MakeUsbBus();
  auto* emulator = dynamic_cast<EmulatorUsbBus*>(bus.get());
  ASSERT_NE(emulator, nullptr);
  EXPECT_EQ(emulator->Folder(), folder.Path());
  unsetenv(env.c_str());
  EXPECT_NE(dynamic_cast<FtdiUsbBus*>(MakeUsbBus().get()), nullptr);
}

// No converter is attached here; the driver path must still fail cleanly.
TEST(FtdiUsbBus, OpeningAnAbsentSerialFailsCleanly) {
  FtdiUsbBus bus;
  std::vector<UsbDeviceInfo> devices;
  bus.ListDevices(devices);
  UsbDevice device;
  EXPECT_NE(bus.OpenBySerial("KORVID_T9999999", device), UsbStatus::Ok);
  EXPECT_FALSE(device.IsOpen());
}

}  // namespace
}  // namespace vl
