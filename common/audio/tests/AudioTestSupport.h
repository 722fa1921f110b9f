// Helpers for the codec tests: a speech-like test signal, alignment and correlation, WAV files
// and the independent decoder (ffmpeg) run on them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/audio/FormatCatalogue.h"
#include "common/WavHeader.h"
#include "common/WaveFormat.h"

namespace vl::audio::test {

// Voiced sounds with a gliding pitch and syllable envelope, as speech on a telephone line
// would give (energy below 3.4 kHz), plus a little noise. Interleaved when stereo; the
// second channel is another voice.
inline std::vector<int16_t> SpeechLike(size_t frames, int channels, double level = 9000,
                                       uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, level * 0.01);
  std::vector<int16_t> out(frames * channels);
  for (int c = 0; c < channels; ++c) {
    double phase = 0;
    const double base = c == 0 ? 120.0 : 190.0;
    for (size_t i = 0; i < frames; ++i) {
      const double t = i / 8000.0;
      const double pitch = base * (1.0 + 0.25 * std::sin(2 * M_PI * 1.3 * t + c));
      phase += 2 * M_PI * pitch / 8000.0;
      double v = 0;
      for (int h = 1; h <= 14; ++h) {
        const double f = h * pitch;
        if (f > 3400) break;
        // Two formant-like bumps.
        const double gain = std::exp(-std::pow((f - 600 - 150 * c) / 300, 2)) +
                            0.5 * std::exp(-std::pow((f - 1700) / 400, 2)) + 0.05;
        v += gain * std::sin(h * phase) / h;
      }
      const double syllable = 0.55 + 0.45 * std::sin(2 * M_PI * 3.1 * t + 0.7 * c);
      const double s = level * syllable * v + noise(rng);
      out[i * channels + c] = static_cast<int16_t>(std::clamp(s, -32768.0, 32767.0));
    }
  }
  return out;
}

inline std::vector<int16_t> Channel(std::span<const int16_t> interleaved, int channels, int c) {
  std::vector<int16_t> out;
  out.reserve(interleaved.size() / channels);
  for (size_t i = c; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
  return out;
}

struct Alignment {
  double correlation = 0;
  int lag = 0;  // `decoded` runs this many samples behind `reference`
};

// Best normalised correlation of `decoded` against `reference` over lags minLag..maxLag, on
// the overlap (at most `reference`'s length).
inline Alignment Align(std::span<const int16_t> reference, std::span<const int16_t> decoded,
                       int minLag, int maxLag) {
  Alignment best;
  best.correlation = -2;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    if (static_cast<size_t>(lag) >= decoded.size()) break;
    const size_t n = std::min(reference.size(), decoded.size() - lag);
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
      const double x = reference[i], y = decoded[i + lag];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    const double r = (xx > 0 && yy > 0) ? xy / std::sqrt(xx * yy) : 0;
    if (r > best.correlation) best = {r, lag};
  }
  return best;
}

// The first catalogue entry of a tag and channel count.
inline WaveFormat Catalogued(uint16_t tag, uint16_t channels) {
  for (const OfferedFormat& e : FormatCatalogue())
    if (e.format.formatTag == tag && e.format.channels == channels) return e.format;
  ADD_FAILURE() << "no catalogue entry for tag " << tag;
  return {};
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vlaudio-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& p, std::span<const uint8_t> bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> WaveFileBytes(const WaveFormat& format, std::span<const uint8_t> data) {
  std::vector<uint8_t> file = BuildWaveHeader(format, static_cast<uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Runs a shell command; its exit status.
inline int Run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// Decodes any file ffmpeg reads into 16-bit samples with `channels` channels, at its own rate
// (or `rate` when given). Empty when ffmpeg fails.
inline std::vector<int16_t> FfmpegDecode(const std::filesystem::path& input, int channels,
                                         const std::string& inputOptions = "", int rate = 0) {
  const std::filesystem::path raw = input.string() + ".s16";
  std::string cmd = "ffmpeg -nostdin -v error -y " + inputOptions + " -i " + Quote(input) +
                    " -f s16le -acodec pcm_s16le -ac " + std::to_string(channels);
  if (rate) cmd += " -ar " + std::to_string(rate);
  if (Run(cmd + " " + Quote(raw)) != 0) return {};
  const std::vector<uint8_t> bytes = ReadBytes(raw);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return samples;
}

// Encodes 16-bit samples with an ffmpeg encoder into a WAV file.
inline bool FfmpegEncode(std::span<const int16_t> samples, int channels, const std::string& codec,
                         const std::filesystem::path& output, const std::string& options = "") {
  const std::filesystem::path raw = output.string() + ".in.s16";
  std::vector<uint8_t> bytes;
  for (int16_t s : samples) {
    bytes.push_back(static_cast<uint8_t>(s));
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  WriteBytes(raw, bytes);
  return Run("ffmpeg -nostdin -v error -y -f s16le -ar 8000 -ac " + std::to_string(channels) +
             " -i " + Quote(raw) + " -acodec " + codec + " " + options + " " + Quote(output)) == 0;
}

}  // namespace vl::audio::test
