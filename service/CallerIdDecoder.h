// Caller-ID decoders of analog lines: the caller's number as DTMF digits around the first
// ring, or as a Bell 202 FSK burst (SDMF 0x04 / MDMF 0x80) between the first rings.
// Input: 8000 Hz, 8-bit unsigned samples, 128 = rest. Pure: no state between calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vl {

// Digits of the DTMF tones in a buffer ('0'..'9', '*', '#'), read by the dialled-digit
// receiver (DtmfReceiver.h); a tone still sounding at the end of the buffer is not reported.
std::string ScanDtmfCallerId(std::span<const std::uint8_t> samples);

// Mid level of the FSK demodulator: the mean of the first quiet stretch (3000 or more
// samples within 4 of the sample before them), 127 without one.
int FskMidLevel(std::span<const std::uint8_t> samples);

// One demodulator pass, its character timing searched from an offset of -1, 0 or +1 samples.
//
// The demodulator correlates the samples (less the mid level) with the mark (1200 Hz) and the
// space (2200 Hz) tone and compares their energies, as a non-coherent FSK receiver does; noise
// spreads over the whole band, so this keeps its reading where the zero crossings of the line
// signal no longer mean anything. Over a window of about a bit it first waits for the mark
// signal (190 of 200 windows mark, which the alternating channel seizure never gives), then
// hunts each start bit: where the window turns to space, it times the character by the
// start within a sample either side whose ten bits lean hardest to one tone or the other, and
// keeps it when its start bit is space. Each bit is then the stronger tone over its own
// 6.67 samples; bits 1..8 are the character, least significant first.
struct FskPass {
  std::string text;  // "c" and the digits once a message type was seen
  int messageLength = 0;
};
FskPass RunFskPass(std::span<const std::uint8_t> samples, int midLevel, int clockOffset);

// The calling number of an FSK burst: a pass that frames the whole number wins, else the
// number read by the earliest acceptable pass, else empty.
std::string DecodeFskCallerId(std::span<const std::uint8_t> samples);

}  // namespace vl
