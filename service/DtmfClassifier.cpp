#include "service/DtmfClassifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vl {

namespace {

// Rows, columns, the fourth column and 1800 Hz, which only serves to veto.
constexpr std::array<double, 9> kFrequencies = {697, 770, 852, 941, 1209, 1336, 1477, 1633, 1800};
constexpr const char* kKeys[4] = {"123", "456", "789", "*0#"};

}  // namespace

char ClassifyDtmf(std::span<const std::uint8_t> samples) {
  samples = samples.first(std::min(samples.size(), kDtmfBlock));
  std::array<double, kFrequencies.size()> power{};
  for (std::size_t f = 0; f < kFrequencies.size(); ++f) {
    const double c = 2.0 * std::cos(2.0 * std::numbers::pi * kFrequencies[f] / 8000.0);
    double q1 = 0, q2 = 0;
    for (std::uint8_t x : samples) {
      double q = c * q1 - q2 + (x - 128.0) / 128.0;
      q2 = q1;
      q1 = q;
    }
    power[f] = q1 * q1 + q2 * q2 - q1 * q2 * c;
  }
  const double largest = *std::max_element(power.begin(), power.end());
  int present = 0, row = -1, column = -1;
  for (std::size_t f = 0; f < power.size(); ++f) {
    if (!(power[f] > largest / 10)) continue;
    ++present;
    if (f < 4 && row < 0) row = static_cast<int>(f);
    if (f >= 4 && f < 7 && column < 0) column = static_cast<int>(f - 4);
  }
  if (present != 2 || row < 0 || column < 0) return 0;
  return kKeys[row][column];
}

}  // namespace vl
