// A QT recorder's stream through the frame walk and the line-state detection of its four
// lines, with the real dialled-digit receiver and caller-ID decoders, on one core, in seconds
// of device stream per second ("device_s/s"; the goal is 1000). Once on quiet lines and once
// with white noise at -22 dBm0 on every line, which no loudness gate can skip.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/QtScenarios.h"
#include "service/CallerIdDecoder.h"
#include "service/QtStreamDetector.h"
#include "tools/recorder-emulator/QtScenarioSource.h"

namespace {

using std::chrono::milliseconds;

using vl::bench::kBusyQtLines;
using vl::bench::kQtLineNoise;
constexpr milliseconds kLength = vl::bench::kQtScenarioLength;
constexpr std::size_t kReadSize = 1028;

struct Discard : vl::QtLineEvents {
  std::size_t recorded = 0, numbers = 0;
  void StartRecording(int, std::span<const std::uint8_t> first) override { recorded += first.size(); }
  void RecordAudio(int, std::span<const std::uint8_t> samples) override { recorded += samples.size(); }
  void FinishRecording(int) override {}
  void WriteNumberFile(std::string_view number, bool, int) override { numbers += !number.empty(); }
  void WriteRingingFile(int) override {}
  void WriteLineFreeFile(int) override {}
  std::string ScanDtmfCallerId(int, std::span<const std::uint8_t> samples) override {
    return vl::ScanDtmfCallerId(samples);
  }
  std::string DecodeFskCallerId(int, std::span<const std::uint8_t> samples) override {
    return vl::DecodeFskCallerId(samples);
  }
  vl::QtStreamDetector* detector = nullptr;
  void LineNamesDue() override {
    for (int l = 0; l < 4; ++l) detector->SetNamed(l, true);
  }
};

void QtStreamDetection(benchmark::State& state) {
  const bool noisy = state.range(0) != 0;
  std::string error;
  auto generator = vl::emu::MakeQtGenerator(std::string(kBusyQtLines) + (noisy ? kQtLineNoise : ""), error);
  if (!generator) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto stream = generator->Render(kLength);
  const double bytesPerMs = static_cast<double>(stream.size()) / static_cast<double>(kLength.count());

  std::size_t recorded = 0, numbers = 0;
  for (auto _ : state) {
    Discard events;
    vl::QtStreamDetector detector(events, false);
    events.detector = &detector;
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      const std::size_t n = std::min(kReadSize, stream.size() - at);
      detector.Feed(std::span(stream).subspan(at, n), milliseconds(static_cast<long long>(at / bytesPerMs)));
    }
    recorded = events.recorded;
    numbers = events.numbers;
    benchmark::DoNotOptimize(recorded);
  }
  state.SetLabel(noisy ? "noise -22 dBm0" : "quiet");
  state.counters["device_s/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kLength.count() / 1000.0, benchmark::Counter::kIsRate);
  state.counters["recorded_s"] = static_cast<double>(recorded) / 8000.0;
  state.counters["numbers"] = static_cast<double>(numbers);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(QtStreamDetection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
