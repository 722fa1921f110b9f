// SplitQmsStream on one core: a QMS recorder's USB stream cut into frames, in MB/s of stream.
// The device's link carries at most 46 080 bytes a second (460 800 baud, 8N1), about 0.046 MB/s.
// Two streams: voice frames of G.711 (190 bytes: header, RTP, 160 bytes of audio, addresses)
// with random audio, and the same frames filled with near-delimiters (0A FF 0A FF 0B), which make
// the matcher fall back at every fifth byte.
#include <benchmark/benchmark.h>

#include <random>

#include "service/QmsFrameSplitter.h"

namespace {

constexpr std::size_t kReadSize = 2000;  // what the thread reads at a time

std::vector<std::uint8_t> Stream(bool nearDelimiters) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> stream;
  while (stream.size() < (8u << 20)) {
    std::vector<std::uint8_t> frame(190);
    for (std::size_t i = 0; i < frame.size(); ++i) {
      static constexpr std::uint8_t kNear[] = {0x0A, 0xFF, 0x0A, 0xFF, 0x0B};
      frame[i] = nearDelimiters ? kNear[i % 5] : static_cast<std::uint8_t>(random());
    }
    stream.insert(stream.end(), frame.begin(), frame.end());
    stream.insert(stream.end(), vl::kQmsFrameEnd.begin(), vl::kQmsFrameEnd.end());
  }
  return stream;
}

void SplitQmsStream(benchmark::State& state) {
  const auto stream = Stream(state.range(0) != 0);
  std::size_t frames = 0, bytes = 0;
  for (auto _ : state) {
    vl::QmsFrameSplitter splitter;
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      const std::size_t n = std::min(kReadSize, stream.size() - at);
      splitter.Feed(std::span<const std::uint8_t>(stream.data() + at, n), [&](std::span<const std::uint8_t> frame) {
        ++frames;
        bytes += frame.size();
      });
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(SplitQmsStream)->Arg(0)->Arg(1)->ArgName("near_delimiters")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
