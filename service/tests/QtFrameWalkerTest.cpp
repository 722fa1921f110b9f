#include "service/QtFrameWalker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/recorder-emulator/QtStreamGenerator.h"

namespace vl {
namespace {

using std::chrono::milliseconds;

struct Frame {
  bool hasLineState;
  std::uint8_t lineState;
  std::array<std::vector<std::uint8_t>, kQtLines> samples;
  bool operator==(const Frame&) const = default;
};

struct Collect : QtFrameSink {
  std::vector<Frame> frames;
  std::vector<int> qualities;
  int windowStarts = 0;

  void OnQtFrame(const QtFrame& f) override {
    Frame copy{f.hasLineState, f.lineState, {}};
    for (int l = 0; l < kQtLines; ++l) copy.samples[l].assign(f.samples[l].begin(), f.samples[l].end());
    frames.push_back(std::move(copy));
  }
  void OnQtQualityWindowStart() override { ++windowStarts; }
  void OnQtQuality(int percent) override { qualities.push_back(percent); }

  std::vector<std::uint8_t> Line(int l) const {
    std::vector<std::uint8_t> all;
    for (const Frame& f : frames) all.insert(all.end(), f.samples[l].begin(), f.samples[l].end());
    return all;
  }
};

// Lines come and go at different times, so frames carry every count of lines from 0 to 4.
std::unique_ptr<emu::QtStreamGenerator> BusyDevice() {
  std::string error;
  auto scenario = emu::ParseQtScenario(
      "0 1 on\n0 1 speech 3000\n"
      "200 3 on\n200 3 dtmf 1234\n"
      "500 4 ring 400\n"
      "700 2 on\n700 2 tone 2000 425\n"
      "1500 1 off\n1800 3 off\n2600 2 off\n",
      error);
  EXPECT_TRUE(scenario) << error;
  auto g = emu::QtStreamGenerator::Create(*scenario, {}, error);
  EXPECT_TRUE(g) << error;
  return g;
}

TEST(QtFrameWalker, SameFramesWhateverTheChunkSize) {
  auto g = BusyDevice();
  const auto stream = g->Render(milliseconds(3000));

  QtFrameWalker whole;
  Collect expected;
  whole.Feed(stream, expected);
  ASSERT_EQ(expected.frames.size(), 3000u / 32 + 1);
  for (std::size_t k = 0; k < expected.frames.size(); ++k) {
    std::uint8_t state = 0;
    for (int l = 0; l < 4; ++l) state |= g->LineActive(l, k) ? 1 << l : 0;
    EXPECT_EQ(expected.frames[k].lineState, state) << "frame " << k;
    EXPECT_TRUE(expected.frames[k].hasLineState);
  }
  for (int l = 0; l < 4; ++l) EXPECT_EQ(expected.Line(l), g->SentAudio(l, milliseconds(0), milliseconds(3000)));

  std::mt19937 random(7);
  for (std::size_t chunk : {1u, 2u, 3u, 7u, 255u, 1027u, 1028u, 0u /* random */}) {
    QtFrameWalker walker;
    Collect got;
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t n = std::min(stream.size() - at, chunk ? chunk : 1 + random() % 2100);
      walker.Feed(std::span(stream).subspan(at, n), got);
      at += n;
    }
    EXPECT_EQ(got.frames, expected.frames) << "chunks of " << chunk;
  }
}

TEST(QtFrameWalker, SamplesInterleaveFromTheHighestActiveLineDown) {
  // Lines 1 and 3 active (bits 4..7 carry nothing): line 3's sample comes first in each pair.
  std::vector<std::uint8_t> bytes = {0xFE, 0xF5};
  for (int i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(100 + i % 50));  // line 3
    bytes.push_back(static_cast<std::uint8_t>(i % 50));        // line 1
  }
  QtFrameWalker walker;
  Collect got;
  walker.Feed(bytes, got);
  ASSERT_EQ(got.frames.size(), 1u);  // handed on as soon as it is complete
  EXPECT_EQ(got.frames[0].samples[0].size(), 256u);
  EXPECT_EQ(got.frames[0].samples[2].size(), 256u);
  EXPECT_TRUE(got.frames[0].samples[1].empty());
  EXPECT_TRUE(got.frames[0].samples[3].empty());
  EXPECT_EQ(got.frames[0].samples[2][5], 105);
  EXPECT_EQ(got.frames[0].samples[0][5], 5);
}

TEST(QtFrameWalker, ResynchronisesOnTheNextMarkerAfterGarbageAndLostBytes) {
  auto g = BusyDevice();
  std::vector<std::vector<std::uint8_t>> frames(90);
  for (std::size_t k = 0; k < frames.size(); ++k) g->AppendFrame(static_cast<std::int64_t>(k), frames[k]);

  std::mt19937 random(11);
  std::vector<std::uint8_t> stream = {0x13, 0x00, 0x77};  // the device was opened mid-frame
  std::vector<bool> damaged(frames.size());
  for (std::size_t k = 0; k < frames.size(); ++k) {
    std::vector<std::uint8_t> f = frames[k];
    if (k % 10 == 7 && f.size() > 100) {  // bytes lost inside the frame
      f.erase(f.begin() + 50, f.begin() + 55);
      damaged[k] = true;
    }
    stream.insert(stream.end(), f.begin(), f.end());
    if (k % 10 == 3) {  // noise between frames, a stray marker byte included
      for (int i = 0; i < 40; ++i) stream.push_back(i == 20 ? 0xFE : static_cast<std::uint8_t>(random() % 0xFE));
    }
  }
  QtFrameWalker walker;
  Collect got;
  walker.Feed(stream, got);

  // Every undamaged frame arrives whole, in order.
  std::size_t cursor = 0, found = 0, undamaged = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (damaged[k]) continue;
    ++undamaged;
    Collect one;
    QtFrameWalker clean;
    clean.Feed(frames[k], one);
    ASSERT_EQ(one.frames.size(), 1u);
    for (std::size_t i = cursor; i < got.frames.size(); ++i) {
      if (got.frames[i] == one.frames[0]) {
        ++found;
        cursor = i + 1;
        break;
      }
    }
  }
  EXPECT_EQ(found, undamaged);
  EXPECT_LT(undamaged, frames.size());
}

// Frames of one active line; `bad` of them one sample short.
std::vector<std::uint8_t> OneLineFrames(int count, int bad) {
  std::vector<std::uint8_t> bytes;
  for (int k = 0; k < count; ++k) {
    // Grown once per frame and the marker written in: GCC 12 takes an insert after the two
    // push_backs for a copy out of bounds.
    const std::size_t at = bytes.size();
    bytes.resize(at + 2 + (k < bad ? 255 : 256), 128);
    bytes[at] = 0xFE;
    bytes[at + 1] = 0x01;
  }
  return bytes;
}

TEST(QtFrameWalker, QualityEveryThreeHundredFramesWhenItChanges) {
  QtFrameWalker walker;
  Collect got;
  walker.Feed(OneLineFrames(299, 0), got);  // a marker counts the frame it ends
  EXPECT_TRUE(got.qualities.empty());
  walker.Feed(OneLineFrames(1, 0), got);
  EXPECT_EQ(got.qualities, std::vector<int>{100});
  EXPECT_EQ(got.windowStarts, 1);
  walker.Feed(OneLineFrames(1, 0), got);
  EXPECT_EQ(got.windowStarts, 2);  // the line names are read again
  walker.Feed(OneLineFrames(299, 0), got);

  walker.Feed(OneLineFrames(300, 0), got);  // unchanged: nothing to write
  EXPECT_EQ(got.qualities, std::vector<int>{100});
  walker.Feed(OneLineFrames(300, 4), got);  // 296 good of 300: 98.67 truncated
  EXPECT_EQ(got.qualities, (std::vector<int>{100, 98}));
  EXPECT_EQ(walker.LastQuality(), 98);

  // Each device keeps its own figure: another device still reports its first 100.
  QtFrameWalker other;
  Collect second;
  other.Feed(OneLineFrames(300, 0), second);
  EXPECT_EQ(second.qualities, std::vector<int>{100});
}

TEST(QtFrameWalker, ShortAndOverlongFrames) {
  std::vector<std::uint8_t> bytes = {0xFE, 0x02};
  bytes.insert(bytes.end(), 100, 1);  // cut short by the next marker
  bytes.insert(bytes.end(), {0xFE, 0x02});
  bytes.insert(bytes.end(), 256 + 10, 2);  // the marker after it was lost
  bytes.insert(bytes.end(), {0xFE, 0x00, 0x33, 0x44});  // no line active: the bytes go nowhere
  QtFrameWalker walker;
  Collect got;
  walker.Feed(bytes, got);
  walker.Flush(got);
  ASSERT_EQ(got.frames.size(), 4u);
  EXPECT_EQ(got.frames[0].samples[1].size(), 100u);
  EXPECT_TRUE(got.frames[1].hasLineState);
  EXPECT_EQ(got.frames[1].samples[1].size(), 256u);
  EXPECT_FALSE(got.frames[2].hasLineState);
  EXPECT_EQ(got.frames[2].samples[1].size(), 10u);
  EXPECT_TRUE(got.frames[3].hasLineState);
  EXPECT_EQ(got.frames[3].lineState, 0);
  for (const auto& s : got.frames[3].samples) EXPECT_TRUE(s.empty());
}

}  // namespace
}  // namespace vl
