#include "service/CallerIdDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <cstdlib>
#include <deque>
#include <vector>

#include "service/DialDigitCollector.h"

namespace vl {

namespace {

using Samples = std::span<const std::uint8_t>;


constexpr std::ptrdiff_t kQuietRun = 3000;
constexpr int kQuietSpread = 4;
constexpr int kDefaultMid = 127;

constexpr double kSamplesPerBit = 8000.0 / 1200.0;
constexpr double kMarkHz = 1200, kSpaceHz = 2200;

// The tone detector's window, about a bit; its output turns from mark to space about this
// far after a start bit's edge.
constexpr int kWindow = 7;
constexpr double kWindowLag = 2.5;

// Armed once this share of the detector's last outputs was mark: a stretch of mark signal,
// which the alternating channel seizure before it never gives.
constexpr int kArmingWindow = 200;
constexpr int kArmingMarks = 190;

// A character's timing is searched this far either side of where its start bit seemed to
// begin, in quarter samples.
constexpr double kSearchReach = 1.0;
constexpr double kSearchStep = 0.25;
constexpr int kBitsTimed = 10;  // start, eight data bits, stop
// The next start bit is hunted from a quarter bit before the stop bit ends.
constexpr double kHuntAfterBits = 9.75;

constexpr int kMaxMessageLength = 50;
constexpr int kSdmfDateTime = 8;

// Mark and space correlations of the samples (less the mid level) over any stretch; both
// tones come round to their phase every 40 samples (1200 and 2200 Hz are 6 and 11 fortieths
// of 8000 Hz), so one table of phasors serves.
class ToneSums {
 public:
  static constexpr int kPhases = 40;
  using Phasors = std::array<std::complex<double>, 2>;  // mark, space

  ToneSums(Samples x, int m) : x_(x), m_(m) {}
  std::ptrdiff_t Size() const { return static_cast<std::ptrdiff_t>(x_.size()); }
  // Sample n times the mark and the space phasor at n.
  Phasors Term(std::ptrdiff_t n) const {
    const double v = x_[n] - m_;
    const Phasors& p = Table()[static_cast<std::size_t>(n % kPhases)];
    return {v * p[0], v * p[1]};
  }
  // Mark energy less space energy over the samples [a, b): above 0 for a mark.
  double Lean(std::ptrdiff_t a, std::ptrdiff_t b) const {
    std::complex<double> mark, space;
    for (std::ptrdiff_t n = a; n < b; ++n) {
      const Phasors t = Term(n);
      mark += t[0];
      space += t[1];
    }
    return std::norm(mark) - std::norm(space);
  }
  // The same over the samples whose instants lie in [t0, t1).
  double Lean(double t0, double t1) const {
    const auto a = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(std::ceil(t0)), 0, Size());
    const auto b = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(std::ceil(t1)), a, Size());
    return Lean(a, b);
  }

 private:
  static const std::array<Phasors, kPhases>& Table() {
    static const auto table = [] {
      std::array<Phasors, kPhases> t;
      for (int n = 0; n < kPhases; ++n) {
        t[n] = {std::polar(1.0, -2 * std::numbers::pi * kMarkHz * n / 8000),
                std::polar(1.0, -2 * std::numbers::pi * kSpaceHz * n / 8000)};
      }
      return t;
    }();
    return table;
  }

  Samples x_;
  int m_;
};

// Message framing over the characters of one pass.
class MessageReader {
 public:
  explicit MessageReader(FskPass& pass) : pass_(pass) {}

  // False once the message is complete: that character ends the pass.
  bool Take(int v) {
    bool more = true;
    if (pass_.messageLength == 0) {
      if (v == 0x80 || v == 0x04) {
        pass_.text.assign(1, 'c');
      } else if (pass_.text == "c" && (previous_ == 2 || previous_ == 4)) {
        pass_.messageLength = v;
        digitsEnd_ = v;
        if (previous_ == 4) {
          // SDMF: the date and time come first and the number ends with the message, so the
          // checksum and whatever follows it are never read as digits.
          digitIndex_ = -kSdmfDateTime;
          digitsEnd_ = v - kSdmfDateTime;
        }
      }
    } else if (pass_.messageLength < kMaxMessageLength) {
      if (digitIndex_ < digitsEnd_) {
        if (digitIndex_ >= 0 && v >= '0' && v <= '9') pass_.text += static_cast<char>(v);
        ++digitIndex_;
      } else {
        more = false;
      }
    }
    previous_ = v;
    return more;
  }

 private:
  FskPass& pass_;
  int previous_ = -1;
  int digitIndex_ = 0;
  int digitsEnd_ = 0;
};

}  // namespace

std::string ScanDtmfCallerId(Samples x) {
  // The same receiver as dialled digits: one rule for what counts as a key on this line.
  DialDigitCollector collector;
  std::string digits;
  collector.Collect(x, digits);
  return digits;
}

int FskMidLevel(Samples x) {
  const auto n = static_cast<std::ptrdiff_t>(x.size());
  // Sliding maximum and minimum of the window [s, k] of kQuietRun samples, compared with
  // the sample before it; the first start s that fits opens the stretch.
  std::deque<std::ptrdiff_t> hi, lo;
  for (std::ptrdiff_t k = 1; k < n; ++k) {
    while (!hi.empty() && x[hi.back()] <= x[k]) hi.pop_back();
    while (!lo.empty() && x[lo.back()] >= x[k]) lo.pop_back();
    hi.push_back(k);
    lo.push_back(k);
    const std::ptrdiff_t s = k - kQuietRun + 1;
    if (s < 1) continue;
    while (hi.front() < s) hi.pop_front();
    while (lo.front() < s) lo.pop_front();
    const int ref = x[s - 1];
    if (x[hi.front()] - ref > kQuietSpread || ref - x[lo.front()] > kQuietSpread) continue;
    std::ptrdiff_t e = k + 1;
    while (e < n && std::abs(x[e] - ref) <= kQuietSpread) ++e;
    long sum = 0;
    for (std::ptrdiff_t t = s + 1; t <= e - 2; ++t) sum += x[t];
    return static_cast<int>(sum / (e - s - 1));
  }
  return kDefaultMid;
}

namespace {

// Where the character whose start bit seems to begin near `rough` really begins: the timing
// whose ten bits lean hardest to one tone or the other. False when its start bit is no space.
bool TimeCharacter(const ToneSums& sums, double rough, double& start) {
  // Most dips of noise have no start bit's worth of space around them.
  if (sums.Lean(rough - kSearchReach, rough + kSearchReach + kSamplesPerBit) >= 0) return false;
  double best = -1;
  for (double t = rough - kSearchReach; t <= rough + kSearchReach + 1e-9; t += kSearchStep) {
    double clarity = 0;
    for (int k = 0; k < kBitsTimed; ++k) {
      clarity += std::abs(sums.Lean(t + k * kSamplesPerBit, t + (k + 1) * kSamplesPerBit));
    }
    if (clarity > best) {
      best = clarity;
      start = t;
    }
  }
  return sums.Lean(start, start + kSamplesPerBit) < 0;
}

FskPass RunPass(const ToneSums& sums, int clockOffset) {
  FskPass pass;
  MessageReader message(pass);
  const std::ptrdiff_t n = sums.Size();
  // The tone detector: mark less space energy over the window that ends at each sample, kept
  // as running sums while the scan moves on one sample at a time.
  std::complex<double> mark, space;
  std::ptrdiff_t from = 0, to = 0;  // the sums hold the samples [from, to)
  auto lean = [&](std::ptrdiff_t i) {
    if (i + 1 - to > kWindow) from = to = i + 1 - kWindow, mark = space = {};
    for (; to <= i; ++to) {
      const auto in = sums.Term(to);
      mark += in[0];
      space += in[1];
      if (to - from == kWindow) {
        const auto out = sums.Term(from++);
        mark -= out[0];
        space -= out[1];
      }
    }
    return std::norm(mark) - std::norm(space);
  };

  std::ptrdiff_t i = kWindow - 1;
  // Arming on the mark signal.
  {
    std::vector<char> marks(kArmingWindow, 0);
    int count = 0;
    for (; i < n && count < kArmingMarks; ++i) {
      const char mark = lean(i) > 0;
      char& slot = marks[static_cast<std::size_t>(i % kArmingWindow)];
      count += mark - slot;
      slot = mark;
    }
  }
  // Each character is timed at its own start bit, as a UART does, so neither a sender off
  // the nominal rate nor idle marks between characters can drift a bit.
  while (i < n) {
    if (lean(i) >= 0) {
      ++i;
      continue;
    }
    double start = 0;
    if (!TimeCharacter(sums, static_cast<double>(i) - kWindowLag + clockOffset, start)) {
      ++i;  // noise, not a start bit
      continue;
    }
    if (start + kBitsTimed * kSamplesPerBit > static_cast<double>(n)) break;
    int value = 0;
    for (int k = 1; k <= 8; ++k) {
      if (sums.Lean(start + k * kSamplesPerBit, start + (k + 1) * kSamplesPerBit) > 0) value |= 1 << (k - 1);
    }
    if (!message.Take(value)) break;
    i = std::max(i + 1, static_cast<std::ptrdiff_t>(std::ceil(start + kHuntAfterBits * kSamplesPerBit)));
  }
  return pass;
}

}  // namespace

FskPass RunFskPass(Samples x, int m, int clockOffset) { return RunPass(ToneSums(x, m), clockOffset); }

std::string DecodeFskCallerId(Samples x) {
  const ToneSums sums(x, FskMidLevel(x));
  std::string candidate;
  for (int offset : {-1, 0, 1}) {
    const FskPass pass = RunPass(sums, offset);
    const int length = pass.messageLength;
    const bool accepted = pass.text.size() > 3 && (length == 3 || length == 6 || length == 7 || length >= 10);
    if (!accepted) continue;
    if (pass.text.size() == static_cast<std::size_t>(length) + 1) return pass.text.substr(1);
    if (candidate.empty()) candidate = pass.text.substr(1);
  }
  return candidate;
}

}  // namespace vl
