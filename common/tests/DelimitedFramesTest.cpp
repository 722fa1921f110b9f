#include "common/DelimitedFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace vl {
namespace {

using Bytes = std::vector<std::uint8_t>;
const Bytes kMarker = {0x0A, 0xFF, 0x0A, 0xFF, 0x0A};

struct Frame {
  Bytes kept;
  std::size_t length;
  bool operator==(const Frame&) const = default;
};

std::vector<Frame> Split(const Bytes& stream, std::size_t maxFrame, std::size_t piece) {
  DelimitedFrames splitter(kMarker, maxFrame);
  std::vector<Frame> frames;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t n = std::min(piece, stream.size() - at);
    splitter.Feed(std::span(stream).subspan(at, n), [&](std::span<const std::uint8_t> kept, std::size_t length) {
      frames.push_back({Bytes(kept.begin(), kept.end()), length});
    });
  }
  return frames;
}

// What a search of the whole stream finds: the delimiter's occurrences left to right.
std::vector<Frame> Reference(const Bytes& stream, std::size_t maxFrame) {
  std::vector<Frame> frames;
  auto from = stream.begin();
  while (true) {
    auto at = std::search(from, stream.end(), kMarker.begin(), kMarker.end());
    if (at == stream.end()) return frames;
    const auto length = static_cast<std::size_t>(at - from);
    frames.push_back({Bytes(from, from + static_cast<std::ptrdiff_t>(std::min(length, maxFrame))), length});
    from = at + static_cast<std::ptrdiff_t>(kMarker.size());
  }
}

TEST(DelimitedFrames, CutsAtEveryDelimiterAndKeepsWhatOnlyLooksLikeOne) {
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Frame> frames;
  };
  const std::vector<Case> cases = {
      {"plain", {1, 2, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A, 3, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A}, {{{1, 2}, 2}, {{3}, 1}}},
      {"a frame ending in 0A keeps it",
       {1, 0x0A, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A, 2, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A},
       {{{1, 0x0A}, 2}, {{2}, 1}}},
      {"a frame ending in 0A FF 0A keeps it",
       {0x0A, 0xFF, 0x0A, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A},
       {{{0x0A, 0xFF, 0x0A}, 3}}},
      {"a broken partial delimiter is data",
       {0x0A, 0xFF, 0x0A, 0x41, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A},
       {{{0x0A, 0xFF, 0x0A, 0x41}, 4}}},
      {"a delimiter's bytes start no second one",
       {0x0A, 0xFF, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A},
       {{{}, 0}, {{0xFF, 0x0A, 0xFF, 0x0A}, 4}}},
      {"empty frames between delimiters", {0x0A, 0xFF, 0x0A, 0xFF, 0x0A, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A}, {{{}, 0}, {{}, 0}}},
      {"an overlong frame keeps its first bytes and its length",
       {1, 2, 3, 4, 5, 6, 0x0A, 0xFF, 0x0A, 0xFF, 0x0A},
       {{{1, 2, 3, 4}, 6}}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.stream.size()}) {
      EXPECT_EQ(Split(c.stream, 4, piece), c.frames) << c.what << ", fed " << piece << " at a time";
    }
  }
}

TEST(DelimitedFrames, FindsWhatASearchOfTheWholeStreamFinds) {
  // Streams made mostly of the delimiter's own bytes, fed in pieces of every size.
  std::mt19937 random(20);
  const std::array<std::uint8_t, 3> alphabet = {0x0A, 0xFF, 0x41};
  for (int round = 0; round < 500; ++round) {
    Bytes stream(static_cast<std::size_t>(random() % 200));
    for (auto& b : stream) b = alphabet[random() % alphabet.size()];
    const std::size_t piece = 1 + random() % 40;
    ASSERT_EQ(Split(stream, 16, piece), Reference(stream, 16)) << "round " << round;
  }
}

}  // namespace
}  // namespace vl
