// Registration of network recorders and the once-only thread starters.
#include <gtest/gtest.h>

#include <thread>

#include "service/NetworkDevices.h"

namespace vl {
namespace {

struct Started {
  std::atomic<int> sniffer{0}, stopQms{0}, enabledQms{0};
  std::vector<std::string> objects;
  NetworkDevices::Starters Starters() {
    return {[this] { ++sniffer; }, [this] { ++stopQms; }, [this] { ++enabledQms; },
            [this](const std::string& s, const std::string& a, int m) {
              objects.push_back(s + " " + a + " " + std::to_string(m));
            }};
  }
};

const std::uint8_t kAddress[4] = {192, 168, 1, 20};

TEST(NetworkDevices, RegisteringTwiceKeepsOneEntryAndOneObject) {
  Started started;
  NetworkDevices net(started.Starters(), nullptr);
  net.RegisterNetDevice("KORVID_QT4X0012", kAddress, 2);
  net.RegisterNetDevice("KORVID_QT4X0012", std::span<const std::uint8_t, 4>(kAddress), 2);
  ASSERT_EQ(net.Endpoints().size(), 1u);
  EXPECT_EQ(net.Endpoints()[0].DeviceId, (std::array<std::uint8_t, 6>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(net.Endpoints()[0].Address, (std::array<std::uint8_t, 4>{192, 168, 1, 20}));
  EXPECT_EQ(started.objects, std::vector<std::string>{"KORVID_QT4X0012 192.168.1.20 2"});
}

TEST(NetworkDevices, QmsIdsCarryTheConfiguredAddressAndTheDeviceNumber) {
  NetworkDevices net({}, nullptr);
  const std::uint8_t config[] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  net.RegisterQmsEndpoint("KORVID_QMS00300", config);
  net.RegisterQmsEndpoint("KORVID_Q7YK0258", {});
  net.RegisterQmsEndpoint("KORVID_QMS0A300", config);  // not a number: not registered
  auto endpoints = net.Endpoints();
  ASSERT_EQ(endpoints.size(), 2u);
  EXPECT_EQ(endpoints[0].DeviceId, (std::array<std::uint8_t, 6>{0xAA, 0xBB, 0xCC, 0xDD, 1, 44}));
  EXPECT_EQ(endpoints[1].DeviceId, (std::array<std::uint8_t, 6>{0, 0, 0, 0, 1, 2}));
}

TEST(NetworkDevices, WatchStartsItsThreadOnceAndUnwatchAllowsAFreshEntry) {
  Started started;
  NetworkDevices net(started.Starters(), nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      net.WatchNetDevice("KORVID_QBX00001", kAddress);
      net.RegisterQmsWatch("KORVID_QMS0000" + std::to_string(i), {});
      net.StartSniffer();
      net.StartStopQMSThread();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(started.enabledQms, 1);
  EXPECT_EQ(started.sniffer, 1);
  EXPECT_EQ(started.stopQms, 1);
  EXPECT_EQ(net.WatchList().size(), 9u);

  auto entry = net.WatchList()[0];
  net.UnwatchDevice("KORVID_QBX00001");
  net.UnwatchDevice("KORVID_QBX00001");
  EXPECT_EQ(net.WatchList().size(), 8u);
  net.WatchNetDevice("KORVID_QBX00001", kAddress);
  EXPECT_EQ(net.WatchList().back(), entry);
  EXPECT_EQ(net.WatchList().back().IsOnline, 1);
  EXPECT_EQ(net.WatchList().back().MarkDue, 1);
}

}  // namespace
}  // namespace vl
