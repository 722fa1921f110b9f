// The stream paths of the digital-line recorders on one core, in seconds of device stream per
// second ("device_s/s"; the goal is 500 each): QB (64-byte reads), QBX (480-byte blocks), QC and
// QCX (640-byte blocks), every line named and busy with calls that start and end, recordings
// written to a temporary VLManager folder (in memory where there is one) as the service writes
// them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <string>

#include "common/DeviceFileAccess.h"
#include "common/ShippedDeviceFiles.h"
#include "service/QbStream.h"
#include "service/QbxStream.h"
#include "service/QcxStream.h"
#include "tools/recorder-emulator/DigitalScenarioSource.h"

namespace {

namespace fs = std::filesystem;
using vl::emu::DigitalFraming;

constexpr int kSeconds = 30;

// Calls of 4 to 9 s with pauses of 1 to 3 s on every line, out of step with each other.
std::string Calls(int lines, const std::function<std::string(int)>& lineName) {
  std::string text;
  for (int l = 0; l < lines; ++l) {
    int at = 100 * l;
    for (int call = 0; at < kSeconds * 1000; ++call) {
      const int length = 4000 + 1000 * ((l + call) % 6), pause = 1000 + 500 * ((l * 3 + call) % 5);
      text += std::to_string(at) + " " + lineName(l) + " on\n";
      text += std::to_string(at + length) + " " + lineName(l) + " off\n";
      at += length + pause;
    }
  }
  return text;
}

// In memory where the system offers it: the figure is the stream path's, not the disk's.
fs::path TempFolder() {
  std::error_code ec;
  return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

class Root {
 public:
  Root() : path_(TempFolder() / ("vocalon-bench-" + std::to_string(std::random_device()()))) {
    fs::create_directories(path_ / "VLManager" / "TempData");
    fs::create_directories(path_ / "VLService");
    for (auto kind : {vl::DeviceFileKind::Qb, vl::DeviceFileKind::Qc}) {
      auto bytes = vl::ShippedDeviceFile(kind);
      std::ofstream(path_ / "VLManager" / std::string(vl::LayoutOf(kind).name), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    context_.managerFolder = path_ / "VLManager";
    context_.serviceFolder = path_ / "VLService";
  }
  ~Root() { fs::remove_all(path_); }

  void QbDevice(const std::string& serial) {
    const auto file = path_ / "VLManager" / "QB";
    vl::WriteDeviceField(file, vl::DeviceFileKind::Qb, 0, vl::kSerialOffset, vl::EncodeSerialField(serial));
    const std::uint8_t msk = 0x55;
    vl::WriteDeviceField(file, vl::DeviceFileKind::Qb, 0, vl::kMsk1Offset, std::span(&msk, 1));
    vl::WriteDeviceField(file, vl::DeviceFileKind::Qb, 0, vl::kMsk2Offset, std::span(&msk, 1));
    for (std::size_t k = 0; k < 30; ++k)
      vl::WriteDeviceField(file, vl::DeviceFileKind::Qb, 0, *vl::LineNameOffset(vl::DeviceFileKind::Qb, k),
                           vl::EncodeLineNameField("Line " + std::to_string(k + 1)));
  }
  void ClearTempData() {
    for (const auto& e : fs::directory_iterator(path_ / "VLManager" / "TempData")) fs::remove(e.path());
  }
  const vl::CaptureContext& Context() const { return context_; }

 private:
  fs::path path_;
  vl::CaptureContext context_;
};

std::vector<std::uint8_t> Stream(DigitalFraming framing, const std::string& scenario) {
  std::string error;
  auto g = vl::emu::MakeDigitalGenerator(framing, scenario, error);
  return g->Render(static_cast<std::int64_t>(kSeconds) * 8000);
}

template <class Feed>
void Run(benchmark::State& state, Root& root, const std::vector<std::uint8_t>& stream, std::size_t block, Feed make) {
  for (auto _ : state) {
    {
      auto feed = make();
      for (std::size_t at = 0; at + block <= stream.size(); at += block) feed(std::span(stream).subspan(at, block));
    }  // the engine finishes what still records
    state.PauseTiming();
    root.ClearTempData();
    state.ResumeTiming();
  }
  state.counters["device_s/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSeconds,
                                                    benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

const std::string kQbCalls = Calls(30, [](int l) { return std::to_string(l + 1); });
const std::string kQcCalls = Calls(8, [](int l) { return std::to_string(l / 2 + 1) + std::to_string(l % 2 + 1); });

void QbStreamPath(benchmark::State& state) {
  Root root;
  root.QbDevice("KORVID_QB100007");
  const auto stream = Stream(DigitalFraming::Qb, kQbCalls);
  Run(state, root, stream, 64, [&] {
    auto qb = std::make_shared<vl::QbStream>(root.Context(), "KORVID_QB100007");
    return [qb](std::span<const std::uint8_t> read) { qb->HandleRead(read.first<64>()); };
  });
}
BENCHMARK(QbStreamPath)->Unit(benchmark::kMillisecond);

void QbxStreamPath(benchmark::State& state) {
  Root root;
  root.QbDevice("KORVID_QB1X0001");
  const auto stream = Stream(DigitalFraming::Qb, kQbCalls);
  Run(state, root, stream, 480, [&] {
    auto qbx = std::make_shared<vl::QBX>(root.Context(), "KORVID_QB1X0001");
    return [qbx](std::span<const std::uint8_t> block) { qbx->HandleQbxData(block); };
  });
}
BENCHMARK(QbxStreamPath)->Unit(benchmark::kMillisecond);

void QcStreamPath(benchmark::State& state, bool qcx) {
  Root root;
  const auto stream = Stream(DigitalFraming::Qc, kQcCalls);
  Run(state, root, stream, 640, [&] {
    auto& heartbeat = qcx ? root.Context().shared->qcxHeartbeat : root.Context().shared->qcHeartbeat;
    auto engine = std::make_shared<vl::QCX>(root.Context(), qcx ? "KORVID_QC1X0001" : "KORVID_QC100001", heartbeat);
    return [engine](std::span<const std::uint8_t> block) { engine->ParseQcBlock(block); };
  });
}
BENCHMARK_CAPTURE(QcStreamPath, QC, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QcStreamPath, QCX, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
