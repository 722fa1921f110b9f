// DTMF keys in the samples of an analog line (8000 Hz, 8-bit unsigned, 128 = rest), read the
// same way whether the line is quiet or noisy: there is no loudness gate, every sample counts.
//
// The samples are cut into blocks of 102 (12.75 ms), and each block gets the Goertzel power at
// the eight key frequencies: bins that wide lose at most 1.2 dB for a tone 1.5 % off its
// frequency and keep a row 10 dB clear of the next. A block is a hit of a key when
//   - its strongest row and column are each -34 dBm0 or more (the weaker tone of a key sent
//     at -21 dBm0 with 8 dB twist);
//   - every other row and column stays 8 dB below its group's strongest, once what the other
//     group's tone can leak into it through the block's sidelobes is set aside;
//   - each tone lies within 2.7 % of its frequency (the standard takes 1.5 % and refuses 3.5 %),
//     measured on the Hann-windowed block at the nominal frequency and 1.5 % either side;
//   - the twist, from each tone's power where it lies, is at most 12 dB low over high and 7 dB
//     high over low (the standard's 8 and 4 dB, with room for the other tone's sidelobes);
//   - the pair carries 75 % of the block's energy (of what a clean pair would put in its bins),
//     which noise 12 dB below a tone leaves it and speech seldom gives it;
//   - and the harmonics that speech would have beside the two, at 2r - c and 2c - r, stay
//     12 dB below the weaker tone.
// A tone is the run of blocks of one key, from a hit on, with the blocks before and after it
// that still show the key at a fortieth of its power; it ends at two blocks without the key,
// so a break of 10 ms inside a key is bridged. Its length is the blocks' tone content, each
// block counted by the root of its power against the strongest block: a tone of 40 ms reads as
// 34 ms or more, one of 23 ms as 26 ms or less (quiet, or under noise 12 dB below a tone), and
// a key needs two hits and 30 ms. Keys are reported once their tone has ended. The fourth
// column (A-D) is no key of a telephone's keypad and is not reported, except that a QT4 reads
// 697 + 1633 Hz as 'a' and 770 + 1633 Hz as 'b' (FourthColumn::AB).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vl {

class DtmfReceiver {
 public:
  static constexpr int kBlock = 102;
  static constexpr int kMinToneSamples = 240;  // 30 ms

  struct Key {
    char key;         // '0'..'9', '*', '#'; with FourthColumn::AB also 'a', 'b'
    long long end;    // samples fed up to the end of the tone's last block
    long long begin;  // samples fed before the tone's first block
  };

  enum class FourthColumn { None, AB };
  explicit DtmfReceiver(FourthColumn fourth = FourthColumn::None) : fourth_(fourth) {}

  // Appends to `keys` every key whose tone ended within these samples.
  void Feed(std::span<const std::uint8_t> samples, std::vector<Key>& keys);

  // Samples fed so far.
  long long Position() const { return position_; }

 private:
  struct BlockResult {
    int row = 0, column = 4;  // the strongest of each group, as indices of `power`
    bool hit = false;         // the block holds that key's tone pair and little else
    std::array<float, 8> power{};
    float Pair(int r, int c) const { return power[r] + power[c]; }
    // Whether the block still shows the key of row r and column c: both near their group's
    // strongest (a tone filling a small part of the block spreads into the next bins).
    bool Shows(int r, int c) const { return power[r] * 2 >= power[row] && power[c] * 2 >= power[column]; }
  };
  struct Tone {
    float power;   // at the nominal frequency or 1.5 % either side, whichever is most
    float offset;  // from the nominal frequency, relative
  };
  BlockResult Analyse() const;
  Tone Locate(int frequency, float nominalPower, std::span<const float> windowed) const;
  void Take(const BlockResult& block, std::vector<Key>& keys);

  FourthColumn fourth_;
  std::array<float, kBlock> block_{};
  int filled_ = 0;
  long long position_ = 0;

  // The tone being read: its row and column (-1 none), hits, strongest block and the sum of the
  // blocks' roots.
  int runRow_ = -1, runColumn_ = -1;
  int runHits_ = 0;
  int runMisses_ = 0;
  float runMax_ = 0;
  float runRoots_ = 0;
  long long runEnd_ = 0;
  long long runBegin_ = 0;
  BlockResult previous_;
};

}  // namespace vl
