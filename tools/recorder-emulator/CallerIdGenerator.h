// Caller-ID test signals at 8000 Hz, made from the public standards alone: Bell 202 FSK
// carrying SDMF/MDMF messages (Bellcore on-hook data transmission) and DTMF digits
// (ITU-T Q.23). Samples are doubles with 1.0 as full scale; ToQtSamples gives the
// recorders' 8-bit form. Nothing here knows how the service decodes them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl::emu {

inline constexpr int kSignalRate = 8000;

// Message type words and MDMF parameter types.
inline constexpr std::uint8_t kSdmfCallerId = 0x04;
inline constexpr std::uint8_t kMdmfCallerId = 0x80;
inline constexpr std::uint8_t kMdmfDateTime = 0x01;      // "MMDDhhmm"
inline constexpr std::uint8_t kMdmfNumber = 0x02;
inline constexpr std::uint8_t kMdmfNumberAbsent = 0x04;  // 'O' out of area, 'P' private
inline constexpr std::uint8_t kMdmfName = 0x07;
inline constexpr std::uint8_t kMdmfNameAbsent = 0x08;    // 'O' or 'P'

// Two's complement of the modulo-256 sum of the words.
std::uint8_t CallerIdChecksum(std::span<const std::uint8_t> words);

// Type 0x04: length, the eight date and time characters, the number (or 'O'/'P'), checksum.
std::vector<std::uint8_t> SdmfMessage(std::string_view dateTime, std::string_view number);

struct MdmfParameter {
  std::uint8_t type = 0;
  std::string value;
};

// Type 0x80: length, each parameter as type, length, value, then the checksum.
// Throws std::invalid_argument when the message would not fit its length words.
std::vector<std::uint8_t> MdmfMessage(std::span<const MdmfParameter> parameters);

struct FskSettings {
  double bitRate = 1200.0;  // the standard allows +-1 %
  double markHz = 1200.0;
  double spaceHz = 2200.0;
  double amplitude = 0.25;  // peak, 1.0 = full scale
  double startDelay = 0.0;  // the first bit begins this many samples after sample 0
  double startPhase = 0.0;  // carrier phase at the first bit, radians
  int seizureBits = 300;    // alternating, beginning with a space
  int markBits = 180;
  int marksBetweenWords = 0;
  int trailingMarkBits = 2;
};

// The bits of a burst: channel seizure, mark signal, then every word as start bit 0,
// eight data bits least significant first, stop bit 1.
std::vector<std::uint8_t> FskBurstBits(std::span<const std::uint8_t> message, const FskSettings& settings = {});

// Phase-continuous binary FSK of a burst (1 = mark, 0 = space).
std::vector<double> FskSignal(std::span<const std::uint8_t> bits, const FskSettings& settings = {});

// FskSignal of FskBurstBits.
std::vector<double> FskCallerIdSignal(std::span<const std::uint8_t> message, const FskSettings& settings = {});

struct DtmfSettings {
  double toneMs = 60.0;
  double pauseMs = 60.0;
  double lowAmplitude = 0.35;  // peak of the low-group tone
  double twistDb = 0.0;        // level of the high-group tone over the low-group one
  double frequencyError = 0.0; // relative, applied to both tones (Q.23 allows 1.8 %)
};

// Q.23 tone pairs of "0123456789*#ABCD", each tone followed by its pause.
// Throws std::invalid_argument on any other character.
std::vector<double> DtmfSignal(std::string_view symbols, const DtmfSettings& settings = {});

std::vector<double> Silence(double ms);

// Appends b to a.
void Append(std::vector<double>& a, std::span<const double> b);

// Adds Gaussian white noise of the given RMS; the same seed gives the same noise everywhere
// (Box-Muller over std::mt19937, whose output the standard fixes).
void AddWhiteNoise(std::span<double> signal, double rms, std::uint32_t seed);

// 8-bit unsigned PCM as the recorders send it: 128 is the rest level, 128 + 128 x rounded.
// Clipped to 0..253, since the byte 0xFE marks frames in their stream.
std::vector<std::uint8_t> ToQtSamples(std::span<const double> signal);

}  // namespace vl::emu
