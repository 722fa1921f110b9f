#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "console/core/ConsoleLog.h"
#include "console/core/PushListener.h"
#include "console/core/tests/ReplyFixtures.h"

namespace vl::console {
namespace {

class Recorder : public PushHandler {
 public:
  void OnPush(const PushEvent& event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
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
  std::string WaitAudio() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !audio_.empty(); });
    return audio_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PushEvent> events_;
  std::string audio_;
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

// The digits of a dialled number come as one push per connection without answers: a push
// read whole before the one of an earlier connection still waits for it, else the line ends
// up showing a shorter number than was dialled.
TEST(PushListenerTest, EventsKeepTheOrderOfTheirConnections) {
  Recorder recorder;
  PushListener listener(recorder);
  ASSERT_FALSE(listener.Start(0, "127.0.0.1"));
  const std::string earlier = test::Number("KORVID_QT101603", "2", "555123", "", false);
  const std::string later = test::Number("KORVID_QT101603", "2", "5551234", "", false);
  TcpStream first, second;
  ASSERT_FALSE(first.Connect("127.0.0.1", listener.Port(), std::chrono::seconds(5)));
  ASSERT_FALSE(first.SendAll(earlier.substr(0, 20)));
  ASSERT_FALSE(second.Connect("127.0.0.1", listener.Port(), std::chrono::seconds(5)));
  ASSERT_FALSE(second.SendAll(later));
  // The later push is whole and read by now; the earlier one completes after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_FALSE(first.SendAll(earlier.substr(20)));
  ASSERT_TRUE(recorder.WaitFor(2));
  auto events = recorder.Events();
  EXPECT_EQ(std::get<NumberPush>(events[0]).number, "555123");
  EXPECT_EQ(std::get<NumberPush>(events[1]).number, "5551234");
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
