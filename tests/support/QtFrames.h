// A QT recorder's byte stream built frame by frame for tests: 0xFE, the line-state byte, then
// 256 samples of every active line, interleaved from the highest line down. Keeps every sample
// it sent per line so a test can compare recordings with it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vl::test {

class QtFrames {
 public:
  static constexpr int kSamplesPerFrame = 256;

  // n frames with the given line-state byte (bit 0 = line 1).
  void Frames(int n, std::uint8_t state) {
    for (int f = 0; f < n; ++f) {
      bytes.push_back(0xFE);
      bytes.push_back(state);
      std::vector<int> active;
      for (int line = 3; line >= 0; --line)
        if (state & (1 << line)) active.push_back(line);
      for (int i = 0; i < kSamplesPerFrame; ++i)
        for (int line : active) {
          std::uint8_t x = Sample(line, counter[line]++);
          bytes.push_back(x);
          sent[line].push_back(x);
        }
    }
  }

  // Never 0xFE, and different on every line.
  static std::uint8_t Sample(int line, std::uint32_t i) {
    return static_cast<std::uint8_t>(20 + (i * 13 + static_cast<std::uint32_t>(line) * 50) % 200);
  }

  std::vector<std::uint8_t> bytes;
  std::array<std::vector<std::uint8_t>, 4> sent;
  std::array<std::uint32_t, 4> counter{};
};

}  // namespace vl::test
