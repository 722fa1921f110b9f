#include "service/CallerIdDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>

#include "service/DialDigitCollector.h"

namespace vl {

namespace {

using Samples = std::span<const std::uint8_t>;


constexpr std::ptrdiff_t kQuietRun = 3000;
constexpr int kQuietSpread = 4;
constexpr int kDefaultMid = 127;

// Half-wave lengths in samples: a mark (1200 Hz) half-wave is 3.33, a space (2200 Hz) one 1.82.
constexpr double kMarkMin = 2.2;
constexpr double kMarkMax = 4.0;
constexpr double kSpaceMax = 2.0;
constexpr double kBitThreshold = 2.2;
constexpr double kNoHalfWave = 3.0;
constexpr int kArmingRun = 120;

// The bit clock counts in 1/1200 sample, so a bit is exactly 8000/1200 samples long and a
// bit edge always falls within half a sample of its true place.
constexpr int kUnitsPerSample = 1200;
constexpr int kUnitsPerBit = 8000;
constexpr int kHalfSampleUnits = 600;
constexpr double kSamplesPerBit = 8000.0 / 1200.0;
constexpr int kBitsRead = 9;  // start bit and eight data bits; the stop bit is only waited out

// The next start bit is looked for from a quarter into the stop bit: late enough that the
// last data bit's space half-waves are over even at -1 % rate, early enough that the next
// start bit is not missed at +1 % rate.
constexpr double kHuntAfterBits = 9.25;

// The start bit's edge lies where the half-waves change from mark to space length.
constexpr double kMarkHalfWave = 8000.0 / 2400.0;
constexpr double kSpaceHalfWave = 8000.0 / 4400.0;
constexpr double kNotMark = 2.6;  // between the two half-wave lengths
constexpr std::ptrdiff_t kLookBack = 5;

constexpr int kMaxMessageLength = 50;
constexpr int kSdmfDateTime = 8;

// A crossing of the mid level between samples i and i + 1, and where it lies past i.
bool Crossing(Samples x, std::ptrdiff_t i, int m, double& fraction) {
  const int a = x[i], b = x[i + 1];
  if (!((a <= m && m < b) || (a >= m && m > b))) return false;
  fraction = static_cast<double>(std::abs(a - m)) / std::abs(a - b);
  return true;
}

// A bit from the half-waves measured within its own samples (crossings after first..last).
int BitValue(Samples x, std::ptrdiff_t first, std::ptrdiff_t last, int m) {
  double sum = 0;
  int count = 0;
  bool started = false;
  double previous = 0;
  for (std::ptrdiff_t i = first; i <= last; ++i) {
    double f;
    if (!Crossing(x, i, m, f)) continue;
    const double pos = static_cast<double>(i) + f;
    if (started) {
      sum += pos - previous;
      ++count;
    }
    started = true;
    previous = pos;
  }
  const double average = count ? sum / count : kNoHalfWave;
  return average > kBitThreshold ? 1 : 0;
}

// The edge of the start bit that follows `from`: the first half-wave from there on that is
// too short for a mark is where the space tone begins, set back by the part of a mixed
// half-wave (mark turning to space) that its length shows. False when no start bit follows.
bool FindStartBit(Samples x, int m, double from, double& edge) {
  const auto last = static_cast<std::ptrdiff_t>(x.size()) - 1;
  constexpr double kToSpace = kMarkHalfWave / (kMarkHalfWave - kSpaceHalfWave);
  constexpr double kToMark = kSpaceHalfWave / (kMarkHalfWave - kSpaceHalfWave);
  bool havePrevious = false, havePreviousLength = false;
  double previous = 0, previousLength = 0;
  for (auto i = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(from) - kLookBack); i < last; ++i) {
    double f;
    if (!Crossing(x, i, m, f)) continue;
    const double pos = static_cast<double>(i) + f;
    if (havePrevious) {
      const double length = pos - previous;
      if (previous >= from && length < kNotMark) {
        // Mark time at the head of this half-wave, or space time at the tail of the one before.
        const double markHead = kToSpace * std::max(0.0, length - kSpaceHalfWave);
        const double spaceTail = havePreviousLength ? kToMark * std::max(0.0, kMarkHalfWave - previousLength) : 0.0;
        edge = previous + std::min(markHead, length) - std::min(spaceTail, previousLength);
        return true;
      }
      previousLength = length;
      havePreviousLength = true;
    }
    previous = pos;
    havePrevious = true;
  }
  return false;
}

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

FskPass RunFskPass(Samples x, int m, int clockOffset) {
  FskPass pass;
  MessageReader message(pass);
  // Samples 0..last-1 have a successor and are examined.
  const auto last = static_cast<std::ptrdiff_t>(x.size()) - 1;

  // Arming on the mark signal, then the first space half-wave is the first start bit.
  double startBit = 0;
  bool synced = false;
  {
    double previous = -1;
    int markRun = 0;
    bool armed = false;
    for (std::ptrdiff_t i = 0; i < last && !synced; ++i) {
      double f;
      if (!Crossing(x, i, m, f)) continue;
      const double pos = static_cast<double>(i) + f;
      const double length = pos - previous;
      if (length >= kMarkMin && length <= kMarkMax) {
        if (++markRun >= kArmingRun) armed = true;
      } else {
        markRun = 0;
        if (armed && length <= kSpaceMax) synced = FindStartBit(x, m, previous - kMarkMax, startBit);
      }
      previous = pos;
    }
  }

  // Each character restarts the bit clock at its own start bit, as a UART does, so neither
  // a sender off the nominal rate nor the clock's rounding can drift a bit.
  while (synced) {
    // The clock starts at the start bit's edge (plus the pass offset) with its fraction of a
    // sample, and the next sample is the first one collected.
    const double clockStart = startBit + clockOffset;
    const auto clockSample = static_cast<std::ptrdiff_t>(std::floor(clockStart));
    auto phase = static_cast<int>(std::lround((clockSample - clockStart) * kUnitsPerSample));
    int bits = 0;
    int value = 0;
    std::ptrdiff_t bitFirst = std::max<std::ptrdiff_t>(clockSample + 1, 0);
    for (std::ptrdiff_t j = bitFirst; j < last && bits < kBitsRead; ++j) {
      phase += kUnitsPerSample;
      if (std::abs(phase - kUnitsPerBit) > kHalfSampleUnits) continue;
      const int bit = BitValue(x, bitFirst, j, m);
      if (bits >= 1) value |= bit << (bits - 1);
      ++bits;
      phase -= kUnitsPerBit;
      bitFirst = j + 1;
    }
    if (bits < kBitsRead || !message.Take(value)) break;

    synced = FindStartBit(x, m, startBit + kHuntAfterBits * kSamplesPerBit, startBit);
  }
  return pass;
}

std::string DecodeFskCallerId(Samples x) {
  const int m = FskMidLevel(x);
  std::string candidate;
  for (int offset : {-1, 0, 1}) {
    const FskPass pass = RunFskPass(x, m, offset);
    const int length = pass.messageLength;
    const bool accepted = pass.text.size() > 3 && (length == 3 || length == 6 || length == 7 || length >= 10);
    if (!accepted) continue;
    if (pass.text.size() == static_cast<std::size_t>(length) + 1) return pass.text.substr(1);
    if (candidate.empty()) candidate = pass.text.substr(1);
  }
  return candidate;
}

}  // namespace vl
