#include <gtest/gtest.h>

#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>

// spandsp's expansion serves as the independent reference decoder.
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>

#include "console/core/ALaw.h"
#include "console/core/LiveAudio.h"
#include "console/core/ServerClient.h"

namespace vl::console {
namespace {

// Every code against spandsp's expansion, byte order as the sound output takes it.
TEST(ALawTest, DecodesEveryCodeLikeTheReferenceDecoder) {
  std::string all;
  for (int code = 0; code < 256; ++code) all += static_cast<char>(code);
  std::string pcm = DecodeALaw(all);
  ASSERT_EQ(pcm.size(), 512u);
  for (int code = 0; code < 256; ++code) {
    auto low = static_cast<std::uint8_t>(pcm[2 * code]);
    auto high = static_cast<std::uint8_t>(pcm[2 * code + 1]);
    auto sample = static_cast<std::int16_t>(low | (high << 8));
    EXPECT_EQ(sample, alaw_to_linear(static_cast<std::uint8_t>(code))) << code;
  }
  EXPECT_EQ(DecodeALaw("\xD5\xAA"), std::string("\x08\x00\x00\x7E", 4));
}

class Capture : public AudioOutput {
 public:
  void Open(bool qt) override { opened = qt ? 1 : 2; }
  void Play(std::string_view pcm) override { played += pcm; }
  void Close() override { closed = true; }
  void Reset() override { ++resets; }
  int opened = 0;
  std::string played;
  bool closed = false;
  int resets = 0;
};

TEST(LiveAudioTest, PlaysChunksUntilTheStreamEnds) {
  LiveListenState state;
  state.active = true;
  state.qt = false;
  state.gate.Reset();
  ByteFieldSource stream(std::string(16000, '\xD5') + std::string(16000, '\x55') + "tail");
  Capture out;
  std::atomic<bool> stopping{false};
  PlayLiveAudio(stream, state, out, stopping);
  EXPECT_EQ(out.opened, 2);
  ASSERT_EQ(out.played.size(), 64000u);
  EXPECT_EQ(out.played.substr(0, 2), std::string("\x08\x00", 2));
  EXPECT_EQ(out.played.substr(32000, 2), std::string("\xF8\xFF", 2));
  EXPECT_TRUE(out.closed);
  EXPECT_TRUE(state.gate.IsSet());
}

TEST(LiveAudioTest, AChunkAfterTheStopIsDropped) {
  LiveListenState state;
  state.active = false;
  state.qt = true;
  state.gate.Reset();
  ByteFieldSource stream(std::string(8000, '\x80'));
  Capture out;
  std::atomic<bool> stopping{false};
  PlayLiveAudio(stream, state, out, stopping);
  EXPECT_EQ(out.opened, 1);
  EXPECT_TRUE(out.played.empty());
  EXPECT_TRUE(out.closed);
  EXPECT_TRUE(state.gate.IsSet());
}

// A stream whose chunks arrive when the test hands them over.
class HandedStream : public FieldConnection {
 public:
  void Give(std::string bytes) {
    std::lock_guard lock(mutex_);
    bytes_ += bytes;
    changed_.notify_all();
  }
  void End() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  bool WaitTaken() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return bytes_.empty(); });
  }
  void ReadExact(char* out, std::size_t n) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return bytes_.size() >= n || ended_; });
    if (bytes_.size() < n) throw ConnectionError("ended");
    bytes_.copy(out, n);
    bytes_.erase(0, n);
    changed_.notify_all();
  }
  void WriteAll(const char*, std::size_t) override {}

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string bytes_;
  bool ended_ = false;
};

// Opens and closes in order, and what was played while open.
class Timeline : public AudioOutput {
 public:
  void Open(bool) override { Add("open"); }
  void Play(std::string_view pcm) override { Add("play " + std::string(1, pcm[0])); }
  void Close() override { Add("close"); }
  void Reset() override {}
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool WaitFor(std::size_t n) {
    for (int i = 0; i < 1000 && Events().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Events().size() >= n;
  }

 private:
  void Add(std::string e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// The operator switches lines while the first line's stream is still open: its late audio
// is not played and its end neither closes the new line's output nor opens the gate.
TEST(LiveAudioTest, ANewerPlaybackTakesTheOutputOver) {
  LiveListenState state;
  state.active = true;
  state.qt = true;
  Timeline out;
  std::atomic<bool> stopping{false};
  HandedStream first, second;
  std::thread a([&] { PlayLiveAudio(first, state, out, stopping); });
  first.Give(std::string(8000, 'a'));
  ASSERT_TRUE(out.WaitFor(2));
  state.gate.Reset();
  std::thread b([&] { PlayLiveAudio(second, state, out, stopping); });
  second.Give(std::string(8000, 'b'));
  ASSERT_TRUE(out.WaitFor(4));
  first.Give(std::string(8000, 'a'));
  first.End();
  a.join();
  EXPECT_FALSE(state.gate.IsSet());
  second.Give(std::string(8000, 'b'));
  ASSERT_TRUE(second.WaitTaken());
  second.End();
  b.join();
  EXPECT_EQ(out.Events(), (std::vector<std::string>{"open", "play a", "open", "play b", "play b", "close"}));
  EXPECT_TRUE(state.gate.IsSet());
}

TEST(LiveAudioTest, StartWaitsForTheGateAndStopResetsIt) {
  LiveListenState state;
  std::vector<std::string> sent;
  RequestSender send = [&](std::string_view bytes, bool) { sent.emplace_back(bytes); };
  StartListening(state, "KORVID_QT101603", "KORVID_QT1016032", send);
  EXPECT_TRUE(state.qt);
  EXPECT_TRUE(state.active);
  Capture out;
  StopListening(state, &out, send);
  EXPECT_FALSE(state.active);
  EXPECT_FALSE(state.gate.IsSet());
  EXPECT_EQ(out.resets, 1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].substr(0, 1), "l");
  EXPECT_EQ(sent[1], std::string("s\0", 2));
  // The next start goes on once the playback has set the gate.
  std::thread playback([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.gate.Set();
  });
  StartListening(state, "KORVID_QC100001", "KORVID_QC10000111", send, std::chrono::seconds(10));
  playback.join();
  EXPECT_FALSE(state.qt);
  // A failed stop request still clears the flag.
  RequestSender failing = [](std::string_view, bool) { throw ConnectionError("down"); };
  EXPECT_THROW(StopListening(state, &out, failing), ConnectionError);
  EXPECT_FALSE(state.active);
}

}  // namespace
}  // namespace vl::console
