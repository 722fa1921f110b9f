// Seconds of audio converted per second of one core, per storage format: recording to stored
// file (the mover's work) and stored file back to 16-bit samples (playback).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/audio/AudioCodec.h"
#include "common/audio/DecodeToPcm16.h"
#include "common/audio/FormatCatalogue.h"
#include "common/audio/FormatConverter.h"
#include "common/audio/G711.h"
#include "common/audio/Mp3.h"
#include "common/WavHeader.h"

extern "C" {
#include <bcg729/encoder.h>
}

namespace {

using namespace vl::audio;
using namespace vl;

constexpr double kSeconds = 10;
constexpr size_t kFrames = static_cast<size_t>(8000 * kSeconds);

std::vector<int16_t> Voice(int channels) {
  std::vector<int16_t> out(kFrames * channels);
  double phase = 0;
  for (size_t i = 0; i < kFrames; ++i) {
    phase += 2 * M_PI * (150 + 40 * std::sin(i / 3000.0)) / 8000;
    double v = 0;
    for (int h = 1; h < 20; ++h) v += std::sin(h * phase) / h;
    for (int c = 0; c < channels; ++c) out[i * channels + c] = static_cast<int16_t>(6000 * v);
  }
  return out;
}

// A recording of the family as the service writes it.
std::vector<uint8_t> Recording(RecordingFamily family) {
  const WaveFormat format = RecordedFormat(family);
  std::vector<uint8_t> data;
  for (int16_t s : Voice(format.channels))
    data.push_back(family == RecordingFamily::Qt ? static_cast<uint8_t>((s >> 8) + 128)
                                                 : LinearToAlaw(s));
  return data;
}

void Rate(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Store(benchmark::State& state, RecordingFamily family, WaveFormat target) {
  const std::vector<uint8_t> recording = Recording(family);
  for (auto _ : state) {
    auto converter = FormatConverter::Open(RecordedFormat(family), target);
    std::vector<uint8_t> out;
    for (size_t at = 0; at < recording.size(); at += 32000)
      converter->Convert(std::span(recording).subspan(at, std::min<size_t>(32000, recording.size() - at)), out);
    converter->Finish(out);
    benchmark::DoNotOptimize(out.data());
  }
  Rate(state);
}

void Play(benchmark::State& state, WaveFormat format) {
  auto encoder = MakeEncoder(format);
  std::vector<uint8_t> data;
  encoder->Encode(Voice(format.channels), data);
  encoder->Flush(data);
  std::vector<uint8_t> file = BuildWaveHeader(format, static_cast<uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  for (auto _ : state) {
    auto audio = DecodeToPcm16(file);
    benchmark::DoNotOptimize(audio->samples.data());
  }
  Rate(state);
}

void Mp3File(benchmark::State& state, RecordingFamily family) {
  const std::vector<uint8_t> data = Recording(family);
  std::vector<uint8_t> file = BuildWaveHeader(RecordedFormat(family), static_cast<uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  for (auto _ : state) {
    auto mp3 = WaveToMp3(file);
    benchmark::DoNotOptimize(mp3->data());
  }
  Rate(state);
}

// An IP recording in G.729: two directions of 10-byte frames, byte by byte.
void PlayG729(benchmark::State& state) {
  const std::vector<int16_t> voice = Voice(1);
  std::vector<uint8_t> coded;
  bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(0);
  for (size_t at = 0; at + 80 <= voice.size(); at += 80) {
    uint8_t frame[10], length = 0;
    bcg729Encoder(encoder, voice.data() + at, frame, &length);
    coded.insert(coded.end(), frame, frame + length);
  }
  closeBcg729EncoderChannel(encoder);
  std::vector<uint8_t> data;
  for (uint8_t b : coded) data.insert(data.end(), {b, b});
  std::vector<uint8_t> file =
      BuildWaveHeader(WaveFormat{kTagG729, 2, 8000, 2000, 0, 1, {}}, static_cast<uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  for (auto _ : state) {
    auto audio = DecodeToPcm16(file);
    benchmark::DoNotOptimize(audio->samples.data());
  }
  Rate(state);
}

int Register() {
  for (const OfferedFormat& entry : FormatCatalogue()) {
    const std::string name = CodecName(entry);
    benchmark::RegisterBenchmark(("Store/QT/" + name).c_str(), Store, RecordingFamily::Qt, entry.format);
    benchmark::RegisterBenchmark(("Store/Other/" + name).c_str(), Store, RecordingFamily::Other,
                                 entry.format);
    benchmark::RegisterBenchmark(("Play/" + name).c_str(), Play, entry.format);
  }
  benchmark::RegisterBenchmark("Play/G.729 IP recording", PlayG729);
  benchmark::RegisterBenchmark("Mp3File/QT", Mp3File, RecordingFamily::Qt);
  benchmark::RegisterBenchmark("Mp3File/Other", Mp3File, RecordingFamily::Other);
  return 0;
}

const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
