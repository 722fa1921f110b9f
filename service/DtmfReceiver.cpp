#include "service/DtmfReceiver.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl {

namespace {

constexpr int kFrequencies = 8;  // rows 0..3, columns 4..7
constexpr double kHz[kFrequencies] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
constexpr const char* kKeys[4] = {"123A", "456B", "789C", "*0#D"};
constexpr float kSide = 0.015f;      // the side bins, relative to the nominal frequency
constexpr float kMaxOffset = 0.027f;  // accepted: 1.5 %; refused: 3.5 % and more
constexpr float kLowestHarmonic = 100, kHighestHarmonic = 3900;

double Db(double db) { return std::pow(10.0, db / 10); }

float Coefficient(double hz) { return static_cast<float>(2 * std::cos(2 * std::numbers::pi * hz / 8000)); }

// Goertzel power of a sine of `dBm0` lying on its bin: (block x amplitude / 2) squared, where
// the amplitude is in sample steps and full scale (128 steps) is a +3.14 dBm0 sine.
double SinePower(double dBm0) {
  const double amplitude = 128 * std::pow(10.0, (dBm0 - 3.14) / 20);
  return std::pow(DtmfReceiver::kBlock * amplitude / 2, 2);
}

struct Constants {
  float coefficient[kFrequencies];
  float sideCoefficient[kFrequencies][2];  // 1.5 % below and above
  std::array<float, DtmfReceiver::kBlock> hann;
  float minPower = static_cast<float>(SinePower(-34));
  float normalTwist = static_cast<float>(Db(12));
  float reverseTwist = static_cast<float>(Db(7));
  float relativePeak = static_cast<float>(Db(8));
  // Of the pair power a clean pair of the block's energy would give: energy x block / 2.
  float minShare = 0.75f * DtmfReceiver::kBlock / 2;
  float harmonicBelow = static_cast<float>(Db(12));
  float weak = 40;  // a block still shows the key at this fraction of the strongest's power
  // Amplitude that a tone of the other group, anywhere within 1.5 % of frequency f, can leak
  // into bin g through the block's sidelobes, relative to its own amplitude (1 / (pi x bins)).
  float leak[kFrequencies][kFrequencies] = {};
  Constants() {
    for (int i = 0; i < DtmfReceiver::kBlock; ++i) {
      hann[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / DtmfReceiver::kBlock));
    }
    for (int f = 0; f < kFrequencies; ++f) {
      coefficient[f] = Coefficient(kHz[f]);
      for (int k = 0; k < 2; ++k) {
        sideCoefficient[f][k] = Coefficient(kHz[f] * (1 + (k == 0 ? -kSide : kSide)));
      }
      for (int g = 0; g < kFrequencies; ++g) {
        if ((f < 4) == (g < 4)) continue;
        const double nearest = std::abs(kHz[f] - kHz[g]) - kSide * kHz[f];
        leak[f][g] = static_cast<float>(8000 / (std::numbers::pi * nearest * DtmfReceiver::kBlock));
      }
    }
  }
};

const Constants kC;

float Goertzel(std::span<const float> x, float c) {
  float q1 = 0, q2 = 0;
  for (float v : x) {
    const float q = c * q1 - q2 + v;
    q2 = q1;
    q1 = q;
  }
  return q1 * q1 + q2 * q2 - c * q1 * q2;
}

}  // namespace

DtmfReceiver::Tone DtmfReceiver::Locate(int f, float nominal, std::span<const float> windowed) const {
  Tone t;
  t.power = std::max({nominal, Goertzel(block_, kC.sideCoefficient[f][0]), Goertzel(block_, kC.sideCoefficient[f][1])});
  // The peak of a parabola through the windowed amplitudes at the nominal frequency and 1.5 %
  // either side: the window keeps the other group's tone out of them, which the block's own
  // sidelobes would let in. None when they do not bend down (the tone lies far off).
  const float below = std::sqrt(Goertzel(windowed, kC.sideCoefficient[f][0]));
  const float at = std::sqrt(Goertzel(windowed, kC.coefficient[f]));
  const float above = std::sqrt(Goertzel(windowed, kC.sideCoefficient[f][1]));
  const float bend = 2 * at - below - above;
  t.offset = bend > 0 ? kSide * (above - below) / (2 * bend) : 1.0f;
  return t;
}

DtmfReceiver::BlockResult DtmfReceiver::Analyse() const {
  float q1[kFrequencies] = {}, q2[kFrequencies] = {};
  float sum = 0, squares = 0;
  for (float v : block_) {
    sum += v;
    squares += v * v;
    for (int f = 0; f < kFrequencies; ++f) {
      const float q = kC.coefficient[f] * q1[f] - q2[f] + v;
      q2[f] = q1[f];
      q1[f] = q;
    }
  }
  BlockResult r;
  for (int f = 0; f < kFrequencies; ++f) {
    r.power[f] = q1[f] * q1[f] + q2[f] * q2[f] - kC.coefficient[f] * q1[f] * q2[f];
  }
  const auto& power = r.power;
  for (int f = 1; f < 4; ++f) r.row = power[f] > power[r.row] ? f : r.row;
  for (int f = 5; f < 8; ++f) r.column = power[f] > power[r.column] ? f : r.column;
  const float pr = power[r.row], pc = power[r.column];
  // The level's rest offset is no part of the block's energy.
  const float energy = squares - sum * sum / kBlock;
  r.hit = pr >= kC.minPower && pc >= kC.minPower;
  // Every other frequency of a group stays well below the group's tone, once what the other
  // group's tone may leak into it is set aside (a strong row next to a weak column).
  for (int f = 0; f < kFrequencies && r.hit; ++f) {
    if (f == r.row || f == r.column) continue;
    const int other = f < 4 ? r.column : r.row;
    const float own = std::max(0.0f, std::sqrt(power[f]) - kC.leak[other][f] * std::sqrt(power[other]));
    if (own * own * kC.relativePeak > (f < 4 ? pr : pc)) r.hit = false;
  }
  if (!r.hit) return r;
  // Each tone where it really lies: within the frequency tolerance, and its power there for
  // the twist and the share.
  std::array<float, kBlock> windowed;
  for (int i = 0; i < kBlock; ++i) windowed[i] = block_[i] * kC.hann[i];
  const Tone tr = Locate(r.row, pr, windowed), tc = Locate(r.column, pc, windowed);
  r.hit = std::abs(tr.offset) <= kMaxOffset && std::abs(tc.offset) <= kMaxOffset &&
          tr.power <= tc.power * kC.normalTwist && tc.power <= tr.power * kC.reverseTwist &&
          tr.power + tc.power >= kC.minShare * energy;
  // Speech at times puts two strong harmonics on a row and a column; its harmonics next to
  // them, at 2r - c and 2c - r, then stand out too, where a key leaves nothing.
  if (r.hit) {
    const float fr = static_cast<float>(kHz[r.row]) * (1 + tr.offset);
    const float fc = static_cast<float>(kHz[r.column]) * (1 + tc.offset);
    const float weaker = std::min(Goertzel(windowed, Coefficient(fr)), Goertzel(windowed, Coefficient(fc)));
    for (float h : {2 * fr - fc, 2 * fc - fr}) {
      if (h < kLowestHarmonic || h > kHighestHarmonic) continue;
      if (Goertzel(windowed, Coefficient(h)) * kC.harmonicBelow > weaker) r.hit = false;
    }
  }
  return r;
}

void DtmfReceiver::Take(const BlockResult& b, std::vector<Key>& keys) {
  if (runRow_ >= 0) {
    const float pair = b.Pair(runRow_, runColumn_);
    if ((b.hit && b.row == runRow_ && b.column == runColumn_) ||
        (b.Shows(runRow_, runColumn_) && pair * kC.weak >= runMax_)) {
      runHits_ += b.hit;
      runMax_ = std::max(runMax_, pair);
      runRoots_ += std::sqrt(pair);
      runMisses_ = 0;
      runEnd_ = position_;
    } else if (++runMisses_ == 2) {
      const float length = kBlock * runRoots_ / std::sqrt(runMax_);
      if (runHits_ >= 2 && length >= kMinToneSamples) {
        if (runColumn_ < 7)
          keys.push_back({kKeys[runRow_][runColumn_ - 4], runEnd_, runBegin_});
        else if (fourth_ == FourthColumn::AB && runRow_ < 2)
          keys.push_back({runRow_ == 0 ? 'a' : 'b', runEnd_, runBegin_});
      }
      runRow_ = runColumn_ = -1;
    }
  }
  if (runRow_ < 0 && b.hit) {
    runRow_ = b.row;
    runColumn_ = b.column;
    runHits_ = 1;
    runMisses_ = 0;
    runMax_ = b.Pair(b.row, b.column);
    runRoots_ = std::sqrt(runMax_);
    runEnd_ = position_;
    runBegin_ = position_ - kBlock;
    // The tone may have begun in the block before.
    const float before = previous_.Pair(b.row, b.column);
    if (previous_.Shows(b.row, b.column) && before * kC.weak >= runMax_) {
      runRoots_ += std::sqrt(before);
      runMax_ = std::max(runMax_, before);
      runBegin_ = std::max(0LL, runBegin_ - kBlock);
    }
  }
  previous_ = b;
}

void DtmfReceiver::Feed(std::span<const std::uint8_t> samples, std::vector<Key>& keys) {
  for (std::uint8_t x : samples) {
    block_[filled_++] = static_cast<float>(x) - 128.0f;
    ++position_;
    if (filled_ == kBlock) {
      filled_ = 0;
      Take(Analyse(), keys);
    }
  }
}

}  // namespace vl
