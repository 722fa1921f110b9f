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

// One demodulator pass at a bit-clock offset (-1, 0 or +1 samples).
struct FskPass {
  std::string text;  // "c" and the digits once a message type was seen
  int messageLength = 0;
};
FskPass RunFskPass(std::span<const std::uint8_t> samples, int midLevel, int clockOffset);

// The calling number of an FSK burst: a pass that frames the whole number wins, else the
// number read by the earliest acceptable pass, else empty.
std::string DecodeFskCallerId(std::span<const std::uint8_t> samples);

}  // namespace vl
