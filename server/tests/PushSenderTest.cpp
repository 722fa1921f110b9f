// Push delivery against test consoles on loopback addresses: parallel delivery, consoles
// that are off, never answer or vanish, filters, and consoles restored from `ondata`.
#include <gtest/gtest.h>

#include <thread>

#include "server/PushSender.h"
#include "server/ServerProgram.h"
#include "server/tests/ServerFixture.h"

namespace vl::test {
namespace {

using std::chrono::milliseconds;
using server::OnlineEntry;
using server::PushAck;
using server::PushMessage;

server::ServerOptions ShortOptions() {
  server::ServerOptions o;
  o.pushPort = FreePort("127.0.0.2");
  o.pushConnectTimeout = milliseconds(500);
  o.pushSendTimeout = milliseconds(500);
  o.pushAckTimeout = milliseconds(500);
  return o;
}

PushMessage CallBegin(std::string_view serial, std::string_view channel) {
  PushMessage m('b');
  m.Field(serial, 30).Field(channel, 2);
  return m;
}

TEST(PushSender, EveryConsoleGetsTheFieldsAndAcknowledges) {
  auto options = ShortOptions();
  TestConsole a("127.0.0.2", 0, options.pushPort), b("127.0.0.3", 0, options.pushPort);
  for (auto* c : {&a, &b}) {
    c->SetPushLayout('b', {30, 2}, true);
    c->SetPushLayout('k', {30, 2, 40}, false);
    ASSERT_TRUE(c->StartPushListener());
  }
  std::vector<OnlineEntry> consoles = {{"127.0.0.2", "u1"}, {"127.0.0.3", "u2"}};
  EXPECT_EQ(server::DeliverToConsoles(consoles, CallBegin("KORVID_QT101603", "2"), PushAck::Read, options), 2u);
  PushMessage number('k');
  number.Field("KORVID_QT101603", 30).Field("1", 2).Field("i123", 40);
  EXPECT_EQ(server::DeliverToConsoles(consoles, number, PushAck::NotRead, options), 2u);
  for (auto* c : {&a, &b}) {
    ASSERT_TRUE(c->WaitForPushes(2, milliseconds(5000)));
    auto pushes = c->Pushes();
    EXPECT_EQ(pushes[0].letter, 'b');
    EXPECT_EQ(pushes[0].fields, (std::vector<std::string>{"KORVID_QT101603", "2"}));
    EXPECT_EQ(pushes[1].letter, 'k');
    EXPECT_EQ(pushes[1].fields[2], "i123");
  }
}

TEST(PushSender, DeadConsolesDelayOthersByOneWaitNotOnePerConsole) {
  auto options = ShortOptions();
  TestConsole good("127.0.0.2", 0, options.pushPort);
  good.SetPushLayout('b', {30, 2}, true);
  ASSERT_TRUE(good.StartPushListener());
  TestConsole mute("127.0.0.9", 0, options.pushPort);  // reads, never answers
  mute.SetPushLayout('b', {30, 2}, true);
  ASSERT_TRUE(mute.StartPushListener(PushMode::NeverAnswer));
  std::vector<std::unique_ptr<BlackHolePort>> holes;
  std::vector<OnlineEntry> consoles;
  for (const char* address : {"127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
    holes.push_back(std::make_unique<BlackHolePort>(address, options.pushPort));
    ASSERT_TRUE(holes.back()->Ok());
    consoles.push_back({address, "off"});
  }
  consoles.push_back({"127.0.0.8", "refusing"});  // nothing listens there
  consoles.push_back({"127.0.0.9", "mute"});
  consoles.push_back({"127.0.0.2", "good"});

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server::DeliverToConsoles(consoles, CallBegin("KORVID_QT101603", "1"), PushAck::Read, options), 1u);
  auto took = std::chrono::steady_clock::now() - start;
  // One at a time, four dropped connections and a missing answer would take 2500 ms.
  EXPECT_LT(took, milliseconds(2000));
  EXPECT_GE(took, milliseconds(450));  // the waits were waited, not skipped
  ASSERT_EQ(good.Pushes().size(), 1u);
  EXPECT_LT(good.Pushes()[0].at - start, milliseconds(1000));  // not behind the dead ones
  EXPECT_TRUE(mute.WaitForPushes(1, milliseconds(2000)));
}

TEST(PushSender, ConsoleThatVanishesMidPushDoesNotEndTheProcess) {
  auto options = ShortOptions();
  // A console that takes the connection and closes it at once.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(options.pushPort);
  inet_pton(AF_INET, "127.0.0.3", &a.sin_addr);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  listen(fd, 8);
  std::thread closer([fd] {
    for (int i = 0; i < 2; ++i) {
      int c = accept(fd, nullptr, nullptr);
      if (c >= 0) close(c);
    }
  });
  PushMessage big('e');
  big.Raw(std::string(8 << 20, 'x'));
  std::vector<OnlineEntry> consoles = {{"127.0.0.3", "gone"}};
  EXPECT_EQ(server::DeliverToConsoles(consoles, big, PushAck::NotRead, options), 0u);
  server::PushConnection directed(options);
  ASSERT_TRUE(directed.Connect("127.0.0.3"));
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(directed.Send(big.Bytes()));
  EXPECT_FALSE(directed.Send("more"));
  closer.join();
  close(fd);
}

TEST(PushSender, FilterChoosesTheConsoles) {
  auto options = ShortOptions();
  TestConsole a("127.0.0.2", 0, options.pushPort), b("127.0.0.3", 0, options.pushPort);
  for (auto* c : {&a, &b}) {
    c->SetPushLayout('a', {30}, true);
    ASSERT_TRUE(c->StartPushListener());
  }
  std::vector<OnlineEntry> consoles = {{"127.0.0.2", "sees"}, {"127.0.0.3", "blind"}};
  PushMessage m('a');
  m.Field("row", 30);
  EXPECT_EQ(server::DeliverToConsoles(consoles, m, PushAck::Read, options,
                                      [](const OnlineEntry& e) { return e.LoginName == "sees"; }),
            1u);
  EXPECT_TRUE(a.WaitForPushes(1, milliseconds(2000)));
  EXPECT_TRUE(b.Pushes().empty());
}

TEST(PushSender, ConsolesRestoredAfterRestartReceivePushesWithoutLogin) {
  FixtureRoot fixture;
  fixture.root.WriteFile("VLManager/ondata",
                         std::string("\x09" "127.0.0.2" "\x04" "oper" "\x09" "127.0.0.3" "\x0D" "Administrator"));
  fixture.root.WriteFile("VLManager/restart", "");
  auto options = ShortOptions();
  options.requestPort = 0;
  options.bindAddress = "127.0.0.1";
  server::ServerProgram program(fixture.root.Path().string(), options);
  ASSERT_FALSE(program.Start());
  EXPECT_FALSE(std::filesystem::exists(fixture.root.ManagerDir() / "restart"));

  TestConsole a("127.0.0.2", program.Port(), options.pushPort), b("127.0.0.3", program.Port(), options.pushPort);
  for (auto* c : {&a, &b}) {
    c->SetPushLayout('d', {2, 30, 2}, true);
    ASSERT_TRUE(c->StartPushListener());
  }
  PushMessage end('d');
  end.Field("1", 2).Field("KORVID_QT101603", 30).Field("3", 2);
  EXPECT_EQ(server::BroadcastPush(program.Form(), end, PushAck::Read), 2u);
  for (auto* c : {&a, &b}) {
    ASSERT_TRUE(c->WaitForPushes(1, milliseconds(2000)));
    EXPECT_EQ(c->Pushes()[0].fields, (std::vector<std::string>{"1", "KORVID_QT101603", "3"}));
  }
  program.Stop();
}

}  // namespace
}  // namespace vl::test
