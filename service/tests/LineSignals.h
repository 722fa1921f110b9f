// Reference signals and receivers for the line-signal tests, all from spandsp: its DTMF
// transmitter and receiver, its Bell 202 caller-ID (CLASS) receiver, its white noise; and the
// QT recorders' 8-bit form. int16 full scale is the QT full scale (+3.14 dBm0 sine in both).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl::test {

using Pcm = std::vector<std::int16_t>;

// Keys from dtmf_tx: level of the low group in dBm0, twist = high group over low in dB.
Pcm SpandspKeys(std::string_view keys, int level, int twist, int onMs, int offMs);

// Adds white Gaussian noise of the given power over the whole band.
void AddSpandspNoise(Pcm& pcm, float dBm0, int seed);
// The same on doubles with 1.0 as full scale.
void AddSpandspNoise(std::vector<double>& signal, float dBm0, int seed);

std::vector<std::uint8_t> ToQt(std::span<const std::int16_t> pcm);
std::vector<std::uint8_t> ToQt(std::span<const double> signal);
Pcm FromQt(std::span<const std::uint8_t> samples);

// What dtmf_rx reads in the samples (keys 0-9 * # A-D).
std::string SpandspDtmfKeys(std::span<const std::uint8_t> samples);
// The calling number of the first caller-ID message (SDMF or MDMF) that adsi_rx delivers
// with a good checksum; empty when none.
std::string SpandspCallerIdNumber(std::span<const std::uint8_t> samples);

// A text file spoken by espeak-ng (voice, pitch 0..99, words a minute), resampled by sox to
// 8000 Hz; empty when either tool fails. `scratch` takes the intermediate file.
Pcm Spoken(const std::string& voice, int pitch, int wordsPerMinute, const std::filesystem::path& text,
           const std::filesystem::path& scratch);

// Scaled so that its power over the whole stretch is `dBm0`, as doubles (1.0 = full scale).
std::vector<double> AtLevel(std::span<const std::int16_t> pcm, double dBm0);

// Power in dBm0 of a sine of the given peak (1.0 = full scale), and back.
double SineDbm0(double peak);
double SinePeak(double dBm0);

// Keys of `expected` found in order in `got` (longest common subsequence).
int KeysFound(std::string_view expected, std::string_view got);

}  // namespace vl::test
