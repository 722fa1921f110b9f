// A QT recorder's stream through the frame walk and the line-state detection of its four
// lines, on one core, in seconds of device stream per second ("device_s/s"; the goal is 1000).
#include <benchmark/benchmark.h>

#include <string>

#include "service/QtStreamDetector.h"
#include "tools/recorder-emulator/QtStreamGenerator.h"

namespace {

using std::chrono::milliseconds;

// Four busy lines: an outgoing call with keys, an answered incoming call, a long call that
// started before the stream did, and a line that rings unanswered.
constexpr const char* kScenario =
    "0 1 on\n1000 1 dtmf 84951234567\n6000 1 speech 50000\n58000 1 off\n"
    "0 2 on\n500 2 ring 1000\n5500 2 ring 1000\n8000 2 speech 50000\n"
    "0 3 on\n0 3 speech 60000\n"
    "0 4 on\n2000 4 ring 1500\n7000 4 ring 1500\n12000 4 ring 1500\n14000 4 off\n";
constexpr milliseconds kLength{60000};
constexpr std::size_t kReadSize = 1028;

struct Discard : vl::QtLineEvents {
  std::size_t recorded = 0;
  void StartRecording(int, std::span<const std::uint8_t> first) override { recorded += first.size(); }
  void RecordAudio(int, std::span<const std::uint8_t> samples) override { recorded += samples.size(); }
  void FinishRecording(int) override {}
  void WriteNumberFile(std::string_view, bool, int) override {}
  void WriteRingingFile(int) override {}
  void WriteLineFreeFile(int) override {}
  std::string ScanDtmfCallerId(int, std::span<const std::uint8_t>) override { return ""; }
  std::string DecodeFskCallerId(int, std::span<const std::uint8_t>) override { return ""; }
  vl::QtStreamDetector* detector = nullptr;
  void LineNamesDue() override {
    for (int l = 0; l < 4; ++l) detector->SetNamed(l, true);
  }
};

void QtStreamDetection(benchmark::State& state) {
  std::string error;
  auto scenario = vl::emu::ParseQtScenario(kScenario, error);
  auto generator = vl::emu::QtStreamGenerator::Create(*scenario, {}, error);
  const auto stream = generator->Render(kLength);
  const double bytesPerMs = static_cast<double>(stream.size()) / static_cast<double>(kLength.count());

  std::size_t recorded = 0;
  for (auto _ : state) {
    Discard events;
    vl::QtStreamDetector detector(events, false);
    events.detector = &detector;
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      const std::size_t n = std::min(kReadSize, stream.size() - at);
      detector.Feed(std::span(stream).subspan(at, n), milliseconds(static_cast<long long>(at / bytesPerMs)));
    }
    recorded = events.recorded;
    benchmark::DoNotOptimize(recorded);
  }
  state.counters["device_s/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kLength.count() / 1000.0, benchmark::Counter::kIsRate);
  state.counters["recorded_s"] = static_cast<double>(recorded) / 8000.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(QtStreamDetection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
