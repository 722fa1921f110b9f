// A QT4 recorder's USB stream through the frame splitter and its QT4 object: the sample logic of
// the four lines (activity, rings, answer, caller ID, dialled digits, with the real decoders and
// the recordings and number files written) and the voice frame built after every read, with a
// message playing on every line in a call, on one core, in
// seconds of device stream per second ("device_s/s"; the goal is 500). Once on the scenario's
// lines and once with white noise at -22 dBm0 on every line besides.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/QtScenarios.h"
#include "common/DelimitedFrames.h"
#include "common/LineMessageFile.h"
#include "common/Names.h"
#include "common/WavHeader.h"
#include "common/WaveFormat.h"
#include "common/platform/Clock.h"
#include "service/CaptureContext.h"
#include "service/Qt4CaptureThread.h"
#include "service/Qt4Voice.h"
#include "service/Qt4Stream.h"
#include "tools/recorder-emulator/Qt4ScenarioSource.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kSerial = "KORVID_QT400001";
using vl::bench::kBusyQtLines;
using vl::bench::kQtLineNoise;
constexpr milliseconds kLength = vl::bench::kQtScenarioLength;
constexpr std::size_t kReadSize = vl::GetQT4Thread::kReadSize;

// A manager folder with a 30 s message for every call of every line, in $TMPDIR: on a disk the
// flushes of the number files add waits that the CPU time does not show.
struct Folder {
  fs::path root;
  Folder() {
    std::string name = (fs::temp_directory_path() / "qt4_bench.XXXXXX").string();
    root = mkdtemp(name.data());
    fs::create_directories(root / vl::names::kMessagesFolder);
    std::vector<std::uint8_t> samples(240000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(128 + i % 64);
    auto wav = vl::BuildShortWaveHeader(vl::WaveFormat(1, 1, 8000, 8000, 1, 8), static_cast<std::uint32_t>(samples.size()));
    wav.insert(wav.end(), samples.begin(), samples.end());
    const fs::path message = root / vl::names::kMessagesFolder / "m.wav";
    std::ofstream(message, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                   static_cast<std::streamsize>(wav.size()));
    for (int n = 1; n <= 8; ++n)
      std::ofstream(root / (std::string(kSerial) + "Line" + std::to_string(n)), std::ios::binary)
          << *vl::EncodeLineMessageFile({message.string(), 0});
  }
  ~Folder() { fs::remove_all(root); }
  // The recordings and exchange files of the last run.
  void Clear() {
    for (const auto& sub : {root / vl::names::kTempData, root / "server", root / "service"})
      for (const auto& e : fs::directory_iterator(sub)) fs::remove_all(e.path());
  }
};

void Qt4Path(benchmark::State& state) {
  const bool noisy = state.range(0) != 0;
  std::string error;
  auto source = vl::emu::Qt4ScenarioSource::Create(std::string(kBusyQtLines) + (noisy ? kQtLineNoise : ""), false, error);
  if (!source) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::uint8_t> stream;
  const std::int64_t frames = kLength.count() / 5;
  for (std::int64_t j = 0; j < frames; ++j) source->AppendFrame(j, stream);
  Folder folder;
  vl::ManualClock clock;
  vl::CaptureContext context;
  context.managerFolder = folder.root;
  context.serverFolder = folder.root / "server";
  context.serviceFolder = folder.root / "service";
  context.clock = &clock;
  for (const auto& f : {context.serverFolder, context.serviceFolder, folder.root / vl::names::kTempData})
    fs::create_directories(f);

  std::size_t voiceFrames = 0;
  for (auto _ : state) {
    std::size_t written = 0;
    {
      vl::QT4 qt4(context, kSerial, true, "");
      qt4.SetUsbWriter([&](std::span<const std::uint8_t> f) { written += f.size(); });
      vl::DelimitedFrames splitter(vl::kQt4FrameEnd, vl::QT4::kFrameSize);
      for (std::size_t at = 0; at + kReadSize <= stream.size(); at += kReadSize) {
        splitter.Feed(std::span(stream).subspan(at, kReadSize), [&](std::span<const std::uint8_t> frame, std::size_t length) {
          if (length == vl::QT4::kFrameSize) qt4.Frame(frame);
        });
        qt4.VoiceOutput();
        clock.Advance(milliseconds(5));
      }
    }
    voiceFrames = written / vl::kUsbVoiceFrameSize;
    state.PauseTiming();
    folder.Clear();
    state.ResumeTiming();
  }
  state.SetLabel(noisy ? "noise -22 dBm0" : "scenario");
  state.counters["device_s/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kLength.count() / 1000.0, benchmark::Counter::kIsRate);
  state.counters["voice_frames"] = static_cast<double>(voiceFrames);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(Qt4Path)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
