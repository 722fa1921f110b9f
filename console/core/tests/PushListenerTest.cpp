#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "console/core/ConsoleLog.h"
#include "console/core/LinesState.h"
#include "console/core/PushListener.h"
#include "console/core/tests/ReplyFixtures.h"

namespace vl::console {
namespace {

class Recorder : public PushHandler {
 public:
  void OnPush(const PushEvent& event, std::uint64_t order) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    orders_.push_back(order);
    changed_.notify_all();
  }
  void OnLiveAudio(FieldConnection& stream) override {
    char chunk[4];
    stream.ReadExact(chunk, 4);
    std::lock_guard lock(mutex_);
    audio_.assign(chunk, 4);
    changed_.notify_all();
  }
  void OnQueryResult(FieldConnection&) override {}

  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
  }
  std::vector<PushEvent> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::uint64_t> Orders() {
    std::lock_guard lock(mutex_);
    return orders_;
  }
  std::string WaitAudio() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !audio_.empty(); });
    return audio_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PushEvent> events_;
  std::vector<std::uint64_t> orders_;
  std::string audio_;
};

// Applies number and clear pushes to a lines grid as the window does, but holds the push
// of number `held` until `before` others have been applied: its thread comes in late.
class LateLine : public PushHandler {
 public:
  LateLine(std::string held, std::size_t before) : held_(std::move(held)), before_(before) {
    lines_.AddDeviceRows("KORVID_QT101603", 4, true);
  }
  void OnPush(const PushEvent& event, std::uint64_t order) override {
    std::unique_lock lock(mutex_);
    if (auto* n = std::get_if<NumberPush>(&event); n && n->number == held_)
      changed_.wait_for(lock, std::chrono::seconds(10), [&] { return applied_ >= before_; });
    if (auto* n = std::get_if<NumberPush>(&event))
      lines_.ShowLineNumber(n->serial, n->line, n->shownNumber, "Исх.: " + n->number, order);
    else if (auto* e = std::get_if<CallEndPush>(&event))
      lines_.MarkLineFree(e->serial, e->line, e->clearNumber, order);
    ++applied_;
    changed_.notify_all();
  }
  void OnLiveAudio(FieldConnection&) override {}
  void OnQueryResult(FieldConnection&) override {}

  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return applied_ >= count; });
  }
  std::string Direction(int row) {
    std::lock_guard lock(mutex_);
    return lines_.Rows()[static_cast<std::size_t>(row)].direction;
  }

 private:
  const std::string held_;
  const std::size_t before_;
  std::mutex mutex_;
  std::condition_variable changed_;
  LinesState lines_;
  std::size_t applied_ = 0;
};

// Sends one push the way the server does and returns what came back before the close.
std::string Push(std::uint16_t port, const std::string& bytes) {
  TcpStream s;
  EXPECT_FALSE(s.Connect("127.0.0.1", port, std::chrono::seconds(5)));
  s.SetReadTimeout(std::chrono::seconds(10));
  EXPECT_FALSE(s.SendAll(bytes));
  std::string answer;
  char c;
  std::size_t got = 0;
  while (!s.ReadSome(&c, 1, got) && got == 1) answer += c;
  return answer;
}

// An unacknowledged push as the server sends it: connect, write, close, next.
void SendAndClose(std::uint16_t port, const std::string& bytes) {
  TcpStream s;
  ASSERT_FALSE(s.Connect("127.0.0.1", port, std::chrono::seconds(5)));
  ASSERT_FALSE(s.SendAll(bytes));
  s.Close();
}

// The digits of a dialled number as the server pushes them, 5 .. 5551234, back to back.
std::vector<std::string> Dialled() {
  std::vector<std::string> out;
  for (std::size_t n = 1; n <= 7; ++n) out.push_back(std::string("5551234").substr(0, n));
  return out;
}

TEST(PushListenerTest, ConnectionsAreNumberedInTheOrderTheyCame) {
  Recorder recorder;
  PushListener listener(recorder);
  ASSERT_FALSE(listener.Start(0, "127.0.0.1"));
  auto numbers = Dialled();
  for (const auto& n : numbers) SendAndClose(listener.Port(), test::Number("KORVID_QT101603", "2", n, "", false));
  ASSERT_TRUE(recorder.WaitFor(numbers.size()));
  listener.Stop();
  auto events = recorder.Events();
  auto orders = recorder.Orders();
  std::map<std::uint64_t, std::string> byOrder;
  for (std::size_t i = 0; i < events.size(); ++i) byOrder[orders[i]] = std::get<NumberPush>(events[i]).number;
  ASSERT_EQ(byOrder.size(), numbers.size());
  std::vector<std::string> inOrder;
  for (const auto& [order, number] : byOrder) inOrder.push_back(number);
  EXPECT_EQ(inOrder, numbers);
}

// A number whose connection thread is overtaken by the later ones does not replace them,
// and a number overtaken by the line's clear does not bring it back.
TEST(PushListenerTest, ALateNumberPushLosesToTheNewerOnes) {
  auto numbers = Dialled();
  {
    LateLine line("555", numbers.size() - 1);
    PushListener listener(line);
    ASSERT_FALSE(listener.Start(0, "127.0.0.1"));
    for (const auto& n : numbers) SendAndClose(listener.Port(), test::Number("KORVID_QT101603", "2", n, "", false));
    ASSERT_TRUE(line.WaitFor(numbers.size()));
    listener.Stop();
    EXPECT_EQ(line.Direction(1), "Исх.: 5551234");
  }
  {
    LateLine line("5551234", numbers.size());
    PushListener listener(line);
    ASSERT_FALSE(listener.Start(0, "127.0.0.1"));
    for (const auto& n : numbers) SendAndClose(listener.Port(), test::Number("KORVID_QT101603", "2", n, "", false));
    EXPECT_EQ(Push(listener.Port(), test::CallEnd(true, "KORVID_QT101603", "2")), "1");
    ASSERT_TRUE(line.WaitFor(numbers.size() + 1));
    listener.Stop();
    EXPECT_EQ(line.Direction(1), "");
  }
}

TEST(PushListenerTest, AcceptedPushesReachTheHandlerAndAreAcknowledged) {
  Recorder recorder;
  PushListener listener(recorder);
  ASSERT_FALSE(listener.Start(0, "127.0.0.1"));
  EXPECT_EQ(Push(listener.Port(), test::CallBegin("KORVID_QT101603", "2")), "1");
  EXPECT_EQ(Push(listener.Port(), test::Number("KORVID_QT101603", "2", "100", "100", false)), "");
  ASSERT_TRUE(recorder.WaitFor(2));
  auto events = recorder.Events();
  EXPECT_EQ(std::get<CallBeginPush>(events[0]).line, "2");
  EXPECT_EQ(std::get<NumberPush>(events[1]).number, "100");
  listener.Stop();
}

TEST(PushListenerTest, PushesFromAnotherAddressAreRefusedAndLogged) {
  std::vector<std::string> log;
  std::mutex logMutex;
  SetLogSink([&](const std::string& line) {
    std::lock_guard lock(logMutex);
    log.push_back(line);
  });
  Recorder recorder;
  PushListener listener(recorder);
  ASSERT_FALSE(listener.Start(0, "192.0.2.1"));  // the login reached another server
  EXPECT_EQ(Push(listener.Port(), test::CallBegin("KORVID_QT101603", "2")), "");
  listener.Stop();
  SetLogSink({});
  EXPECT_TRUE(recorder.Events().empty());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("refused a push from 127.0.0.1"), std::string::npos) << log[0];
}

TEST(PushListenerTest, LiveAudioStreamKeepsTheBytesAfterItsLetter) {
  Recorder recorder;
  PushListener listener(recorder);
  ASSERT_FALSE(listener.Start(0, "127.0.0.1"));
  TcpStream s;
  ASSERT_FALSE(s.Connect("127.0.0.1", listener.Port(), std::chrono::seconds(5)));
  ASSERT_FALSE(s.SendAll(std::string("e\0AB", 4)));
  ASSERT_FALSE(s.SendAll(std::string("CD")));
  EXPECT_EQ(recorder.WaitAudio(), "ABCD");
  listener.Stop();
}

TEST(PushListenerTest, StopEndsAStreamThatNeverFinishes) {
  class Blocking : public Recorder {
   public:
    void OnLiveAudio(FieldConnection& stream) override {
      char c[100];
      try {
        stream.ReadExact(c, sizeof c);
      } catch (const ConnectionError&) {
      }
    }
  } handler;
  PushListener listener(handler);
  ASSERT_FALSE(listener.Start(0, "127.0.0.1"));
  TcpStream s;
  ASSERT_FALSE(s.Connect("127.0.0.1", listener.Port(), std::chrono::seconds(5)));
  ASSERT_FALSE(s.SendAll(std::string("e\0", 2)));
  listener.Stop();  // returns although the stream is still open
}

}  // namespace
}  // namespace vl::console
