// Frames per second through the capture's walk (HandlePacket) on one core, reading a capture
// file of 40 concurrent IP calls (the most the service records at once) with their SIP
// signalling, against libpcap alone reading the same file (the ceiling; the goal is at least
// half of it). The walk writes the real recordings and IP call data into a temporary root.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "common/platform/PacketCapture.h"
#include "service/IpCalls.h"
#include "service/NetRecorders.h"
#include "service/NetworkDevices.h"
#include "service/Sniffer.h"
#include "tests/support/IpCallFrames.h"
#include "tests/support/Signalling.h"

namespace {

using namespace vl;
using namespace vl::test;
namespace fs = std::filesystem;

constexpr int kCalls = 40;
constexpr std::size_t kSeconds = 10;

fs::path Root() {
  static const fs::path root = [] {
    std::string tmpl = (fs::temp_directory_path() / "vocalon-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    for (const char* d : {"VLManager/TempData", "VLService", "VLHttpServer"}) fs::create_directories(fs::path(tmpl) / d);
    return fs::path(tmpl);
  }();
  return root;
}

// 40 calls side by side: each an INVITE, then 10 s of A-law both ways in 20 ms packets.
const fs::path& CaptureFile() {
  static const fs::path file = [] {
    IpCallPeers peers;
    std::vector<FrameBytes> frames = RecorderHello(peers);
    std::vector<std::vector<FrameBytes>> streams;
    for (int c = 0; c < kCalls; ++c) {
      Station phone = peers.phone, pbx = peers.pbx, sip = peers.phone, sipPbx = peers.pbx;
      phone.port = static_cast<std::uint16_t>(16384 + 2 * c);
      pbx.port = static_cast<std::uint16_t>(30000 + 2 * c);
      sip.port = sipPbx.port = 5060;
      frames.push_back(UdpFrame(sip, sipPbx, ToBytes(SipInvite(std::to_string(100 + c), std::to_string(200 + c), phone.port))));
      const FrameBytes audio = Encode(8, Tone(300 + 10 * c, 8000 * kSeconds));
      streams.push_back(Interleave(RtpStream(peers, phone, pbx, 8, audio, 160), RtpStream(peers, pbx, phone, 8, audio, 160)));
    }
    for (std::size_t i = 0; i < streams[0].size(); ++i)
      for (auto& s : streams) frames.push_back(std::move(s[i]));
    const fs::path f = Root() / "calls.pcap";
    WriteCaptureFile(f, frames);
    return f;
  }();
  return file;
}

void Read(benchmark::State& state, const std::function<void(std::span<const std::uint8_t>)>& each) {
  std::size_t frames = 0;
  for (auto _ : state) {
    std::string error;
    auto capture = PacketCapture::Open({CaptureFile().string(), true}, error);
    if (!capture) {
      state.SkipWithError(error.c_str());
      return;
    }
    capture->Run({}, [&](std::span<const std::uint8_t> f) {
      ++frames;
      each(f);
    }, error);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_LibpcapAlone(benchmark::State& state) {
  std::size_t bytes = 0;
  Read(state, [&](std::span<const std::uint8_t> f) { bytes += f.size(); });
  benchmark::DoNotOptimize(bytes);
}

// registered: the recorder is known, so its calls are recorded; else the walk runs alone and
// nothing is written (what the recordings cost is the difference).
void HandlePackets(benchmark::State& state, bool registered) {
  CaptureContext context;
  context.managerFolder = Root() / "VLManager";
  context.serviceFolder = Root() / "VLService";
  context.serverFolder = Root() / "VLHttpServer";
  NetworkDevices net({}, {});
  NetRecorders recorders;
  auto calls = std::make_unique<IpCalls>(context, std::vector<pai>{});
  // As the service does for every frame: the QT4 voice senders of its destination may send on.
  PacketHandler handler({.net = &net, .recorders = &recorders, .calls = calls.get(),
                         .releaseVoice = [&](std::span<const std::uint8_t, 4> to) { context.shared->voiceSenders.Release(to); },
                         .managerFolder = context.managerFolder, .clock = context.clock});
  IpCallPeers peers;
  if (registered) net.RegisterQmsEndpoint("KORVID_QMS00007", peers.recorder.mac);
  Read(state, [&](std::span<const std::uint8_t> f) { handler.HandlePacket(f); });
  calls->CloseAll();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(context.managerFolder / "TempData", ec)) fs::remove(e.path(), ec);
}

void BM_HandlePacket(benchmark::State& state) { HandlePackets(state, true); }
void BM_HandlePacketNothingWritten(benchmark::State& state) { HandlePackets(state, false); }

BENCHMARK(BM_LibpcapAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlePacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlePacketNothingWritten)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
