#include "service/DtmfDigitClassifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vl {

namespace {

// Rows, columns, the fourth column and 1800 Hz; the last two only veto.
constexpr std::array<double, 9> kFrequencies = {697, 770, 852, 941, 1209, 1336, 1477, 1633, 1800};
constexpr const char* kKeys[4] = {"123", "456", "789", "*0#"};
constexpr double kPresentBelowLargest = 20;
constexpr double kTolerance = 0.015;
// A clean pair puts a third of the windowed block's energy, times its length, into its bins.
constexpr double kMinPairShare = 0.75 / 3;

double Coefficient(double hz) { return 2 * std::cos(2 * std::numbers::pi * hz / 8000.0); }

struct Tables {
  std::array<double, kDtmfDigitBlock> weight{};  // Hann window with the (x - 128) / 128 scaling
  std::array<double, kFrequencies.size()> coefficient{};
  std::array<std::array<double, 2>, kFrequencies.size()> offCoefficient{};  // 1.5 % below, above
  Tables() {
    for (std::size_t i = 0; i < kDtmfDigitBlock; ++i) {
      weight[i] = (0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kDtmfDigitBlock)) / 128.0;
    }
    for (std::size_t f = 0; f < kFrequencies.size(); ++f) {
      coefficient[f] = Coefficient(kFrequencies[f]);
      offCoefficient[f] = {Coefficient(kFrequencies[f] * (1 - kTolerance)),
                           Coefficient(kFrequencies[f] * (1 + kTolerance))};
    }
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

double Goertzel(std::span<const double> x, double c) {
  double q1 = 0, q2 = 0;
  for (double v : x) {
    const double q = c * q1 - q2 + v;
    q2 = q1;
    q1 = q;
  }
  return q1 * q1 + q2 * q2 - q1 * q2 * c;
}

}  // namespace

char ClassifyDtmfDigit(std::span<const std::uint8_t> samples) {
  if (samples.size() < kDtmfDigitBlock) return 0;
  const Tables& t = GetTables();
  std::array<double, kDtmfDigitBlock> x;
  double energy = 0;
  for (std::size_t i = 0; i < kDtmfDigitBlock; ++i) {
    x[i] = (samples[i] - 128.0) * t.weight[i];
    energy += x[i] * x[i];
  }

  std::array<double, kFrequencies.size()> power{};
  for (std::size_t f = 0; f < kFrequencies.size(); ++f) power[f] = Goertzel(x, t.coefficient[f]);
  const double largest = *std::max_element(power.begin(), power.end());
  if (!(largest > 0)) return 0;
  int present = 0, row = -1, column = -1;
  for (std::size_t f = 0; f < power.size(); ++f) {
    if (!(power[f] > largest / kPresentBelowLargest)) continue;
    ++present;
    if (f < 4 && row < 0) row = static_cast<int>(f);
    if (f >= 4 && f < 7 && column < 0) column = static_cast<int>(f - 4);
  }
  if (present != 2 || row < 0 || column < 0) return 0;

  auto best = [&](std::size_t f) {
    return std::max({power[f], Goertzel(x, t.offCoefficient[f][0]), Goertzel(x, t.offCoefficient[f][1])});
  };
  if (best(row) + best(4 + column) < kMinPairShare * energy * kDtmfDigitBlock) return 0;
  return kKeys[row][column];
}

}  // namespace vl
