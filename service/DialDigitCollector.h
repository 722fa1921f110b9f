// Digits dialled on an outgoing call, found in the line's audio block by block: a tone opens
// at a loud sample, closes once the line has been quiet for 15 ms, and a tone of at least
// 30 ms is classified as a DTMF key. The collector gives up 15 s after the last digit.
//
// Loudness is judged on single samples against a fixed level, so the level sits low enough
// for the weakest tones a receiver must take (about -20 dBm0 per tone with 8 dB twist, where
// full scale is a +3.14 dBm0 sine). A tone that runs on from a continuous sound such as dial
// tone, with no pause between, is judged by its last 30 ms when its first 30 ms hold no key.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vl {

class DialDigitCollector {
 public:
  static constexpr int kLoudAbove = 134;            // a sample above this is loud
  static constexpr int kToneEndGap = 120;           // quiet samples after the last loud one
  static constexpr int kMinToneSamples = 240;       // first to last loud sample
  static constexpr int kToneBufferSize = 4000;
  static constexpr long long kGiveUpAfter = 120000;  // samples after the last digit

  // Runs over one block (the detection hands 2000 samples at a time); appends the keys found
  // to digits. Returns true once it has given up: the caller stops calling for this call.
  bool Collect(std::span<const std::uint8_t> block, std::string& digits);

  void Reset() { *this = DialDigitCollector(); }

 private:
  static constexpr int kRecent = 512;  // holds a tone's last 240 samples until it closes

  long long dialPos_ = 0;  // samples seen
  long long lastDigitEnd_ = 0;
  long long toneStart_ = -1;
  long long lastLoud_ = -400;
  bool inTone_ = false;
  int toneCount_ = 0;
  std::array<std::uint8_t, kToneBufferSize> toneBuffer_{};
  std::array<std::uint8_t, kRecent> recent_{};
};

}  // namespace vl
