#include "tools/recorder-emulator/QtStreamGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace vl::emu {

namespace {

using Action = QtScenarioEvent::Action;
using std::chrono::milliseconds;

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kRingHz = 25;
constexpr double kRingPeak = 0.8;  // the ring voltage is far beyond full scale: clipped
constexpr double kRingOverdrive = 40;
constexpr double kSpeechPeak = 0.55;

std::int64_t SampleAt(milliseconds t) { return t.count() * QtStreamGenerator::kSampleRate / 1000; }

// Q.23 keys: rows 697..941 Hz, columns 1209..1633 Hz.
constexpr double kRowHz[4] = {697, 770, 852, 941};
constexpr double kColumnHz[4] = {1209, 1336, 1477, 1633};
constexpr std::string_view kKeyPad[4] = {"123A", "456B", "789C", "*0#D"};

struct Syllable {
  double f0 = 0;
  std::vector<double> amplitude;  // per harmonic
  std::vector<double> phase;
};

struct Segment {
  enum Kind { kSines, kClip, kSyllable, kNoise } kind = kSines;
  std::int64_t start = 0, end = 0;  // samples [start, end)
  double hz[2] = {0, 0};
  double amplitude[2] = {0, 0};  // noise: its RMS in [0]
  std::uint32_t seed = 0;        // noise
  const std::vector<double>* clip = nullptr;
  std::size_t syllable = 0;
};

// Seeded, and the same on every platform: the engine's output is fixed by the standard, the
// scaling is ours.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  double Uniform(double lo, double hi) { return lo + (hi - lo) * (engine_() / 4294967296.0); }

 private:
  std::mt19937 engine_;
};

// Gaussian noise as a pure function of seed and sample, so any stretch renders the same again:
// Box-Muller over two 32-bit halves of a SplitMix64 hash of both.
double NoiseSample(std::uint32_t seed, std::int64_t n) {
  std::uint64_t z = (static_cast<std::uint64_t>(seed) << 40) ^ static_cast<std::uint64_t>(n);
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  const double u1 = (static_cast<double>(z >> 32) + 1.0) / 4294967296.0;  // (0, 1]
  const double u2 = static_cast<double>(z & 0xFFFFFFFFu) / 4294967296.0;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(kTwoPi * u2);
}

}  // namespace

struct QtStreamGenerator::Line {
  std::vector<std::pair<std::int64_t, bool>> activity;  // sample, active from there on
  std::vector<std::pair<std::int64_t, std::int64_t>> rings;
  std::vector<Segment> segments;  // sorted by start
  std::int64_t longest = 0;
  std::vector<Syllable> syllables;

  bool ActiveAt(std::int64_t n) const {
    for (const auto& [start, end] : rings) {
      if (n >= start && n < end) return true;
    }
    auto it = std::upper_bound(activity.begin(), activity.end(), n,
                               [](std::int64_t v, const auto& change) { return v < change.first; });
    return it != activity.begin() && std::prev(it)->second;
  }

  void AddSpeech(std::int64_t start, std::int64_t end, std::uint32_t seed) {
    Random random(seed);
    std::int64_t at = start;
    while (at < end) {
      const auto length = static_cast<std::int64_t>(random.Uniform(120, 300) * 8);
      const auto pause = static_cast<std::int64_t>(random.Uniform(40, 200) * 8);
      Syllable s;
      s.f0 = random.Uniform(100, 220);
      const double f1 = random.Uniform(300, 800), f2 = random.Uniform(900, 2200);
      const double level = random.Uniform(-20, -8);  // dBm0, as loud as talk on a line gets
      double sum = 0, power = 0;
      for (double h = s.f0; h < 3400; h += s.f0) {
        const double a = 1 / (1 + std::pow((h - f1) / 150, 2)) + 0.6 / (1 + std::pow((h - f2) / 200, 2)) + 0.05;
        s.amplitude.push_back(a);
        s.phase.push_back(random.Uniform(0, kTwoPi));
        sum += a;
        power += a * a / 2;
      }
      // Scaled to the level, but never past a peak whose 3-sample step could pass for the bell.
      const double scale = std::min(Amplitude(level) / std::sqrt(2 * power), kSpeechPeak / sum);
      for (double& a : s.amplitude) a *= scale;
      Segment seg;
      seg.kind = Segment::kSyllable;
      seg.start = at;
      seg.end = std::min(end, at + length);
      seg.syllable = syllables.size();
      syllables.push_back(std::move(s));
      segments.push_back(seg);
      at += length + pause;
    }
  }

  // Adds the segment's samples [from, to) to v, which holds the samples from `base` on.
  void Add(const Segment& s, std::int64_t from, std::int64_t to, std::int64_t base, double* v) const {
    switch (s.kind) {
      case Segment::kSines:
        for (std::int64_t n = from; n < to; ++n) {
          const double m = static_cast<double>(n - s.start);
          v[n - base] += s.amplitude[0] * std::sin(kTwoPi * s.hz[0] * m / kSampleRate) +
                         s.amplitude[1] * std::sin(kTwoPi * s.hz[1] * m / kSampleRate);
        }
        break;
      case Segment::kClip:
        for (std::int64_t n = from; n < to; ++n) v[n - base] += (*s.clip)[n - s.start];
        break;
      case Segment::kNoise:
        for (std::int64_t n = from; n < to; ++n) v[n - base] += s.amplitude[0] * NoiseSample(s.seed, n);
        break;
      case Segment::kSyllable: {
        const Syllable& syl = syllables[s.syllable];
        double sum[kFrameSamples] = {};
        const std::int64_t count = to - from;
        // Each harmonic as a rotating phasor: one sine and cosine per harmonic and frame.
        for (std::size_t h = 0; h < syl.amplitude.size(); ++h) {
          const double w = kTwoPi * syl.f0 * static_cast<double>(h + 1) / kSampleRate;
          const double theta = w * static_cast<double>(from - s.start) + syl.phase[h];
          double re = std::cos(theta), im = std::sin(theta);
          const double cw = std::cos(w), sw = std::sin(w), a = syl.amplitude[h];
          for (std::int64_t i = 0; i < count; ++i) {
            sum[i] += a * im;
            const double next = re * cw - im * sw;
            im = re * sw + im * cw;
            re = next;
          }
        }
        for (std::int64_t n = from; n < to; ++n) {
          // 15 ms raised-cosine rise and fall
          const double e = std::min({1.0, static_cast<double>(n - s.start) / 120, static_cast<double>(s.end - 1 - n) / 120});
          v[n - base] += (0.5 - 0.5 * std::cos(std::numbers::pi * std::max(0.0, e))) * sum[n - from];
        }
        break;
      }
    }
  }
};

QtStreamGenerator::~QtStreamGenerator() = default;

double QtStreamGenerator::Amplitude(double dBm0) { return std::pow(10.0, (dBm0 - 3.14) / 20); }

std::uint8_t QtStreamGenerator::ToQtSample(double value) {
  const double q = std::round(128 + 128 * value);
  return static_cast<std::uint8_t>(std::clamp(q, 0.0, 253.0));
}

std::unique_ptr<QtStreamGenerator> QtStreamGenerator::Create(const QtScenario& scenario, Clips clips,
                                                              std::string& error) {
  std::unique_ptr<QtStreamGenerator> g(new QtStreamGenerator());
  g->clips_ = std::move(clips);
  for (int i = 0; i < 4; ++i) g->lines_.push_back(std::make_unique<Line>());

  for (const QtScenarioEvent& e : scenario.events) {
    const std::int64_t at = SampleAt(e.at);
    if (e.action == Action::kUnplug) {
      const std::int64_t frames = (e.at.count() + kFrameTime.count() - 1) / kFrameTime.count();
      if (!g->frameCount_ || frames < *g->frameCount_) g->frameCount_ = frames;
      continue;
    }
    Line& line = *g->lines_.at(e.line);
    switch (e.action) {
      case Action::kOn:
      case Action::kOff:
        line.activity.emplace_back(at, e.action == Action::kOn);
        break;
      case Action::kRing:
        line.rings.emplace_back(at, at + SampleAt(e.duration));
        break;
      case Action::kSpeech:
        line.AddSpeech(at, at + SampleAt(e.duration), e.seed);
        break;
      case Action::kTone: {
        Segment s;
        s.start = at;
        s.end = at + SampleAt(e.duration);
        for (std::size_t i = 0; i < e.hz.size(); ++i) {
          s.hz[i] = e.hz[i];
          s.amplitude[i] = Amplitude(e.level);
        }
        line.segments.push_back(s);
        break;
      }
      case Action::kDtmf: {
        std::int64_t t = at;
        for (char key : e.text) {
          Segment s;
          for (int r = 0; r < 4; ++r) {
            const std::size_t c = kKeyPad[r].find(key);
            if (c == std::string_view::npos) continue;
            s.hz[0] = kRowHz[r];
            s.hz[1] = kColumnHz[c];
          }
          s.amplitude[0] = Amplitude(e.level);
          s.amplitude[1] = Amplitude(e.level + e.twist);
          s.start = t;
          s.end = t + SampleAt(e.on);
          line.segments.push_back(s);
          t = s.end + SampleAt(e.off);
        }
        break;
      }
      case Action::kNoise: {
        Segment s;
        s.kind = Segment::kNoise;
        s.start = at;
        s.end = at + SampleAt(e.duration);
        s.amplitude[0] = Amplitude(e.level) / std::sqrt(2.0);  // the RMS of a sine of that level
        s.seed = e.seed;
        line.segments.push_back(s);
        break;
      }
      case Action::kClip: {
        auto it = g->clips_.find(e.text);
        if (it == g->clips_.end()) {
          error = "no clip named " + e.text;
          return nullptr;
        }
        Segment s;
        s.kind = Segment::kClip;
        s.clip = &it->second;
        s.start = at;
        s.end = at + static_cast<std::int64_t>(it->second.size());
        line.segments.push_back(s);
        break;
      }
      case Action::kUnplug:
        break;
    }
  }
  for (auto& line : g->lines_) {
    std::stable_sort(line->segments.begin(), line->segments.end(),
                     [](const Segment& a, const Segment& b) { return a.start < b.start; });
    for (const Segment& s : line->segments) line->longest = std::max(line->longest, s.end - s.start);
  }
  return g;
}

bool QtStreamGenerator::LineActive(int line, std::int64_t frame) const {
  return lines_.at(line)->ActiveAt(frame * kFrameSamples);
}

void QtStreamGenerator::RenderLine(int index, std::int64_t frame, std::uint8_t* out) const {
  const Line& line = *lines_[index];
  const std::int64_t n0 = frame * kFrameSamples, n1 = n0 + kFrameSamples;
  double v[kFrameSamples] = {};
  // Segments are sorted by start, so those that reach this frame begin at most `longest` earlier.
  auto it = std::lower_bound(line.segments.begin(), line.segments.end(), n0 - line.longest,
                             [](const Segment& s, std::int64_t n) { return s.start < n; });
  for (; it != line.segments.end() && it->start < n1; ++it) {
    const std::int64_t from = std::max(n0, it->start), to = std::min(n1, it->end);
    if (from < to) line.Add(*it, from, to, n0, v);
  }
  for (const auto& [start, end] : line.rings) {
    for (std::int64_t n = std::max(n0, start); n < std::min(n1, end); ++n) {
      const double s = std::sin(kTwoPi * kRingHz * static_cast<double>(n - start) / kSampleRate);
      v[n - n0] = std::clamp(kRingOverdrive * s, -kRingPeak, kRingPeak);
    }
  }
  for (int i = 0; i < kFrameSamples; ++i) out[i] = ToQtSample(v[i]);
}

void QtStreamGenerator::AppendFrame(std::int64_t k, std::vector<std::uint8_t>& out) const {
  std::uint8_t state = 0;
  int active[4], count = 0;
  for (int line = 3; line >= 0; --line) {
    if (!LineActive(line, k)) continue;
    state |= static_cast<std::uint8_t>(1u << line);
    active[count++] = line;  // highest first: the order of the interleave
  }
  out.push_back(kMarker);
  out.push_back(state);
  std::uint8_t samples[4][kFrameSamples];
  for (int i = 0; i < count; ++i) RenderLine(active[i], k, samples[i]);
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(count) * kFrameSamples);
  for (int s = 0; s < kFrameSamples; ++s) {
    for (int i = 0; i < count; ++i) out[at + static_cast<std::size_t>(s * count + i)] = samples[i][s];
  }
}

std::vector<std::uint8_t> QtStreamGenerator::Render(milliseconds until) const {
  std::vector<std::uint8_t> out;
  for (std::int64_t k = 0; k * kFrameTime.count() < until.count() && (!frameCount_ || k < *frameCount_); ++k) {
    AppendFrame(k, out);
  }
  return out;
}

bool QtStreamGenerator::Ended() const { return frameCount_ && next_ >= *frameCount_ && pendingAt_ == pending_.size(); }

bool QtStreamGenerator::Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  while (maxBytes > 0 && !Ended()) {
    if (pendingAt_ == pending_.size()) {
      if (elapsed_ && elapsed_().count() < (next_ + 1) * kFrameTime.count()) break;
      pending_.clear();
      pendingAt_ = 0;
      AppendFrame(next_++, pending_);
    }
    const std::size_t n = std::min(maxBytes, pending_.size() - pendingAt_);
    out.insert(out.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_),
               pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_ + n));
    pendingAt_ += n;
    maxBytes -= n;
  }
  return !Ended();
}

bool QtStreamGenerator::ProduceUntil(milliseconds until, std::vector<std::uint8_t>& out) {
  out.insert(out.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_), pending_.end());
  pendingAt_ = pending_.size();
  while (next_ * kFrameTime.count() < until.count() && !Ended()) AppendFrame(next_++, out);
  return !Ended();
}

std::vector<std::uint8_t> QtStreamGenerator::SentAudio(int line, milliseconds from, milliseconds to) const {
  std::vector<std::uint8_t> out;
  const std::int64_t first = (std::max<std::int64_t>(from.count(), 0) + kFrameTime.count() - 1) / kFrameTime.count();
  for (std::int64_t k = first; k * kFrameTime.count() < to.count() && (!frameCount_ || k < *frameCount_); ++k) {
    if (!LineActive(line, k)) continue;
    const std::size_t at = out.size();
    out.resize(at + kFrameSamples);
    RenderLine(line, k, out.data() + at);
  }
  return out;
}

}  // namespace vl::emu
