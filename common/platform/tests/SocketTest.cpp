#include "common/platform/Socket.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace vl {
namespace {

using namespace std::chrono_literals;

TEST(TcpSocket, LoopbackEchoWithPeerAddresses) {
  TcpListener listener;
  ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
  ASSERT_NE(listener.Port(), 0);
  std::thread server([&] {
    TcpStream peer;
    ASSERT_FALSE(listener.Accept(peer, 10s));
    EXPECT_EQ(peer.PeerAddress(), "127.0.0.1");
    char buf[4096];
    for (;;) {
      size_t got = 0;
      if (peer.ReadSome(buf, sizeof buf, got)) break;  // the client closed
      ASSERT_FALSE(peer.SendAll(std::string_view(buf, got)));
    }
  });

  TcpStream client;
  ASSERT_FALSE(client.Connect("127.0.0.1", listener.Port(), 5s));
  EXPECT_EQ(client.Peer().address, "127.0.0.1");
  EXPECT_EQ(client.Peer().port, listener.Port());
  client.SetReadTimeout(10s);
  client.SetWriteTimeout(10s);
  std::string big(3 * 1024 * 1024, '\0');  // more than the socket buffers hold
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::thread sender([&] { EXPECT_FALSE(client.SendAll(big)); });
  std::string back(big.size(), '\0');
  EXPECT_FALSE(client.ReadExact(back.data(), back.size()));
  sender.join();
  EXPECT_EQ(back, big);
  client.Close();
  server.join();
}

TEST(TcpSocket, ConnectToAClosedPortFailsPromptly) {
  TcpListener probe;  // take a free port, then free it again
  ASSERT_FALSE(probe.Listen("127.0.0.1", 0));
  uint16_t port = probe.Port();
  probe.Close();
  TcpStream client;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Connect("127.0.0.1", port, 30s), std::errc::connection_refused);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  EXPECT_FALSE(client.IsOpen());
}

// A name that resolves to nothing says so, not "no route to host" (the console shows this text).
TEST(Sockets, UnknownHostNameIsReportedAsUnresolved) {
  TcpStream client;
  auto ec = client.Connect("no-such-host.invalid", 5517, 1s);
  EXPECT_EQ(ec, SocketErrc::unresolved);
  EXPECT_EQ(ec.message(), "the host name could not be resolved");
  EXPECT_FALSE(client.IsOpen());
  TcpListener listener;
  EXPECT_EQ(listener.Listen("300.1.1.1", 0), SocketErrc::unresolved);
  UdpSocket udp;
  EXPECT_EQ(udp.SendTo(std::string_view("x"), "no-such-host.invalid", 5522), SocketErrc::unresolved);
}

TEST(TcpSocket, ConnectTimesOutWhenNobodyAnswers) {
  // A listener that never accepts, with its queue full, drops further handshakes.
  TcpListener listener;
  ASSERT_FALSE(listener.Listen("127.0.0.1", 0, 0));
  std::vector<TcpStream> queued;
  std::error_code ec;
  for (int i = 0; i < 16 && !ec; ++i) {
    TcpStream s;
    ec = s.Connect("127.0.0.1", listener.Port(), 200ms);
    queued.push_back(std::move(s));
  }
  EXPECT_EQ(ec, std::errc::timed_out);
}

TEST(TcpSocket, ReadTimesOutAndReportsPeerClose) {
  TcpListener listener;
  ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
  TcpStream client, peer;
  ASSERT_FALSE(client.Connect("127.0.0.1", listener.Port(), 5s));
  ASSERT_FALSE(listener.Accept(peer, 5s));

  client.SetReadTimeout(50ms);
  char buf[8];
  EXPECT_EQ(client.ReadExact(buf, 4), std::errc::timed_out);
  ASSERT_FALSE(peer.SendAll("ab"));
  EXPECT_EQ(client.ReadExact(buf, 4), std::errc::timed_out);  // two bytes are not four
  peer.Close();
  EXPECT_EQ(client.ReadExact(buf, 4), SocketErrc::closed);
  EXPECT_EQ(client.ReadExact(buf, 4).message(), "connection closed by peer");
}

TEST(TcpSocket, WritingToAClosedPeerFailsWithoutSignal) {
  TcpListener listener;
  ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
  TcpStream client, peer;
  ASSERT_FALSE(client.Connect("127.0.0.1", listener.Port(), 5s));
  ASSERT_FALSE(listener.Accept(peer, 5s));
  peer.Close();
  client.SetWriteTimeout(5s);
  std::error_code ec;
  for (int i = 0; i < 100 && !ec; ++i) ec = client.SendAll(std::string(64 * 1024, 'x'));
  EXPECT_TRUE(ec == std::errc::broken_pipe || ec == std::errc::connection_reset) << ec.message();
  EXPECT_TRUE(client.SendAll("more"));  // and again: still an error, still alive
}

TEST(TcpSocket, ShutdownWakesABlockedReader) {
  TcpListener listener;
  ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
  TcpStream client, peer;
  ASSERT_FALSE(client.Connect("127.0.0.1", listener.Port(), 5s));
  ASSERT_FALSE(listener.Accept(peer, 5s));
  auto reader = std::async(std::launch::async, [&] {
    char c;
    return client.ReadExact(&c, 1);  // no limit
  });
  std::this_thread::sleep_for(20ms);
  client.Shutdown();
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reader.get(), SocketErrc::closed);
}

// Without waiting: a peer that closes is gone, and a shutdown of this side (by the stream or
// by its descriptor from elsewhere) hangs up both ways; a live, quiet peer is neither.
TEST(TcpSocket, PeerGoneAndHungUpAreSeenAtOnce) {
  TcpListener listener;
  ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
  TcpStream client, peer;
  ASSERT_FALSE(client.Connect("127.0.0.1", listener.Port(), 5s));
  ASSERT_FALSE(listener.Accept(peer, 5s));
  EXPECT_FALSE(client.PeerGone());
  EXPECT_FALSE(client.HungUp());

  peer.Close();
  // The close travels over loopback; wait for it without a deadline of our own.
  char c;
  client.SetReadTimeout(10s);
  EXPECT_EQ(client.ReadExact(&c, 1), SocketErrc::closed);
  EXPECT_TRUE(client.PeerGone());
  EXPECT_FALSE(client.HungUp());  // the peer's close ends one way only

  TcpStream other, otherPeer;
  ASSERT_FALSE(other.Connect("127.0.0.1", listener.Port(), 5s));
  ASSERT_FALSE(listener.Accept(otherPeer, 5s));
  ShutdownSocket(otherPeer.Fd());
  EXPECT_TRUE(otherPeer.HungUp());
}

// A peer that takes the connection and never answers: the cancel ends the read that waits
// without limit, and every later connect of a stream that watches it.
TEST(TcpSocket, CancelEndsAWaitingReadAndLaterConnects) {
  TcpListener listener;
  ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
  SocketCancel cancel;
  EXPECT_FALSE(cancel.Cancelled());
  TcpStream client;
  client.WatchCancel(&cancel);
  ASSERT_FALSE(client.Connect("127.0.0.1", listener.Port(), 5s));
  auto reader = std::async(std::launch::async, [&] {
    char c;
    return client.ReadExact(&c, 1);
  });
  cancel.Cancel();
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reader.get(), std::errc::operation_canceled);
  EXPECT_TRUE(cancel.Cancelled());
  EXPECT_EQ(client.Connect("127.0.0.1", listener.Port(), 5s), std::errc::operation_canceled);
  TcpStream other;  // watches nothing
  EXPECT_FALSE(other.Connect("127.0.0.1", listener.Port(), 5s));
}

TEST(TcpListener, AcceptTimesOutAndInterruptEndsIt) {
  TcpListener listener;
  ASSERT_FALSE(listener.Listen("", 0));
  TcpStream s;
  EXPECT_EQ(listener.Accept(s, 30ms), std::errc::timed_out);
  auto waiting = std::async(std::launch::async, [&] {
    TcpStream c;
    return listener.Accept(c);  // no limit
  });
  std::this_thread::sleep_for(20ms);
  listener.Interrupt();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), std::errc::operation_canceled);
  EXPECT_EQ(listener.Accept(s, 10s), std::errc::operation_canceled);
}

TEST(TcpListener, PortInUseIsAnError) {
  TcpListener a, b;
  ASSERT_FALSE(a.Listen("127.0.0.1", 0));
  EXPECT_EQ(b.Listen("127.0.0.1", a.Port()), std::errc::address_in_use);
  EXPECT_FALSE(b.IsOpen());
}

TEST(UdpSocket, DatagramsBothWaysWithSenderAddress) {
  UdpSocket server, client;
  ASSERT_FALSE(server.Bind("127.0.0.1", 0));
  ASSERT_FALSE(client.SendTo("ping", "127.0.0.1", server.Port()));
  char buf[16];
  size_t got = 0;
  Endpoint from;
  ASSERT_FALSE(server.ReceiveFrom(buf, sizeof buf, got, from, 5s));
  EXPECT_EQ(std::string_view(buf, got), "ping");
  EXPECT_EQ(from.address, "127.0.0.1");
  EXPECT_EQ(from.port, client.Port());
  ASSERT_FALSE(server.SendTo("pong", from.address, from.port));
  ASSERT_FALSE(client.ReceiveFrom(buf, 2, got, from, 5s));  // cut to the buffer
  EXPECT_EQ(std::string_view(buf, got), "po");
  EXPECT_EQ(from.port, server.Port());
}

TEST(UdpSocket, ReceiveTimesOutAndInterruptEndsIt) {
  UdpSocket s;
  ASSERT_FALSE(s.Bind("127.0.0.1", 0));
  char buf[4];
  size_t got = 0;
  Endpoint from;
  EXPECT_EQ(s.ReceiveFrom(buf, sizeof buf, got, from, 30ms), std::errc::timed_out);
  auto waiting = std::async(std::launch::async, [&] {
    char b[4];
    size_t n = 0;
    Endpoint f;
    return s.ReceiveFrom(b, sizeof b, n, f, {});
  });
  std::this_thread::sleep_for(20ms);
  s.Interrupt();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), std::errc::operation_canceled);
}

}  // namespace
}  // namespace vl
