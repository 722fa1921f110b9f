// The QMS stream splitter: the frames built, fed in pieces of every size, come out exactly,
// without the first one and without those of 30 bytes or fewer.
#include <gtest/gtest.h>

#include <numeric>

#include "service/QmsFrameSplitter.h"

namespace vl {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fill(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);  // 0A and FF among them
  return b;
}

Bytes With(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Bytes Stream(const std::vector<Bytes>& frames) {
  Bytes s;
  for (const auto& f : frames) s = With(With(s, f), Bytes(kQmsFrameEnd.begin(), kQmsFrameEnd.end()));
  return s;
}

std::vector<Bytes> Split(const Bytes& stream, std::size_t piece, QmsFrameSplitter& splitter) {
  std::vector<Bytes> out;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t n = std::min(piece, stream.size() - at);
    splitter.Feed(std::span<const std::uint8_t>(stream.data() + at, n),
                  [&](std::span<const std::uint8_t> f) { out.emplace_back(f.begin(), f.end()); });
  }
  return out;
}

std::vector<Bytes> Split(const Bytes& stream, std::size_t piece) {
  QmsFrameSplitter splitter;
  return Split(stream, piece, splitter);
}

// Frames that end in the delimiter's own bytes or hold a broken one; every piece size from one
// byte up to the whole stream, so a delimiter is cut at each of its places.
TEST(QmsFrameSplitter, GivesTheFramesBuiltInPiecesOfAnySize) {
  const Bytes endsIn0A = With(Fill(40, 1), {0x0A});
  const Bytes endsIn0AFF0A = With(Fill(40, 2), {0x0A, 0xFF, 0x0A});
  const Bytes broken = With(With(Fill(20, 3), {0x0A, 0xFF, 0x0A, 0x41}), Fill(20, 4));
  const Bytes startsWith0A = With({0x0A, 0x0A, 0xFF}, Fill(40, 5));
  const std::vector<Bytes> frames = {Fill(50, 9), endsIn0A, endsIn0AFF0A, broken, startsWith0A, Fill(31, 6), Fill(300, 7)};
  const std::vector<Bytes> expected(frames.begin() + 1, frames.end());
  const Bytes stream = Stream(frames);
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) ASSERT_EQ(Split(stream, piece), expected) << piece;
}

// The first complete frame is dropped whatever its length; after it only frames of 30 bytes or
// fewer are.
TEST(QmsFrameSplitter, DropsTheFirstFrameAndShortOnes) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    std::vector<std::size_t> kept;  // indexes into sizes
  } cases[] = {
      {"first long", {100, 31, 30, 0, 1, 32}, {1, 5}},
      {"first short", {3, 31}, {1}},
      {"first empty", {0, 31}, {1}},
      {"only one", {500}, {}},
  };
  for (const auto& c : cases) {
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) frames.push_back(Fill(c.sizes[i], static_cast<std::uint8_t>(i)));
    std::vector<Bytes> expected;
    for (std::size_t k : c.kept) expected.push_back(frames[k]);
    EXPECT_EQ(Split(Stream(frames), 7), expected) << c.name;
  }
}

// A frame longer than the buffer goes on with its first 10000 bytes; the next one is whole.
TEST(QmsFrameSplitter, KeepsTheFirst10000BytesOfALongFrame) {
  const Bytes huge = Fill(12000, 8), next = Fill(40, 9);
  auto out = Split(Stream({Fill(40, 1), huge, next}), 2000);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], Bytes(huge.begin(), huge.begin() + QmsFrameSplitter::kMaxFrame));
  EXPECT_EQ(out[1], next);
}

// After an exchange took part of the stream, the frame then in progress is a piece: dropped.
TEST(QmsFrameSplitter, DropsTheFrameInProgressWhenAnExchangeReadPartOfIt) {
  const std::vector<Bytes> frames = {Fill(40, 1), Fill(40, 2), Fill(40, 3), Fill(40, 4)};
  const Bytes stream = Stream(frames);
  QmsFrameSplitter splitter;
  const std::size_t cut = 2 * 45 + 10;  // inside the third frame
  auto out = Split(Bytes(stream.begin(), stream.begin() + cut), 5, splitter);
  splitter.DropFrameInProgress();
  auto rest = Split(Bytes(stream.begin() + cut + 20, stream.end()), 5, splitter);
  EXPECT_EQ(out, std::vector<Bytes>{frames[1]});
  EXPECT_EQ(rest, std::vector<Bytes>{frames[3]});
}

}  // namespace
}  // namespace vl
