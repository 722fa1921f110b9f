// The DTMF key of a tone burst on an analog line (8000 Hz, 8-bit unsigned, 128 = rest):
// Goertzel power at the eight key frequencies and 1800 Hz over 240 samples (30 ms); a
// frequency is present when its power exceeds a twentieth of the largest, and a key needs
// exactly two present, one row and one of the first three columns.
//
// The block is Hann-windowed: unwindowed, a tone 1.5 % off its nominal frequency loses 7.5 dB
// in its own bin, and with the 8 dB twist that a receiver must accept it fell below the
// threshold. The window costs at most 3 dB there and keeps the neighbouring bins 30 dB down,
// which in turn lets the presence threshold sit at 13 dB (rather than 10 dB) below the largest.
//
// Speech can put its two strongest harmonics on a row and a column, so the pair must also carry
// most of the block's energy: at least three quarters of what a clean pair would put into its
// two bins, each bin taken at its best of the nominal frequency and 1.5 % either side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vl {

inline constexpr std::size_t kDtmfDigitBlock = 240;

// '0'..'9', '*', '#', or 0 when the block holds no key's tone pair (the fourth column, A..D,
// gives 0 too). Takes the first 240 samples; a shorter block gives 0.
char ClassifyDtmfDigit(std::span<const std::uint8_t> samples);

}  // namespace vl
