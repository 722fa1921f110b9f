// The Windows WAVEFORMATEX (18 bytes, little-endian) and the codec bytes behind it, as WAV
// files and the settings file `data` carry it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vl::audio {

inline constexpr uint16_t kTagPcm = 1;
inline constexpr uint16_t kTagMsAdpcm = 2;
inline constexpr uint16_t kTagAlaw = 6;
inline constexpr uint16_t kTagMulaw = 7;
inline constexpr uint16_t kTagImaAdpcm = 0x11;
inline constexpr uint16_t kTagGsm610 = 0x31;
inline constexpr uint16_t kTagMpegLayer3 = 0x55;
inline constexpr uint16_t kTagG729 = 131;

inline constexpr size_t kWaveFormatHeaderSize = 18;

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  // Codec bytes behind the header; the header's extra-size field is their count.
  std::vector<uint8_t> extra;

  friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

// Reads a fmt chunk body: 16 bytes (no extra-size field), or 18 bytes and the codec bytes that
// the extra-size field announces. A field announcing more than the bytes present is refused.
std::optional<WaveFormat> ParseWaveFormat(std::span<const uint8_t> bytes);

// Builds a format from an 18-byte header and codec bytes held apart from it (the layout of
// the settings file, whose own count governs); the header's extra-size field is not used.
std::optional<WaveFormat> WaveFormatFromParts(std::span<const uint8_t> header18,
                                              std::span<const uint8_t> extra);

// The 18-byte header followed by the codec bytes.
std::vector<uint8_t> SerializeWaveFormat(const WaveFormat& format);

// Same tag, rate, byte rate, channels, bits and block align: the fields by which a chosen
// format is recognised (codec bytes and their count play no part).
bool SameFormatNumbers(const WaveFormat& a, const WaveFormat& b);

// Formats of the recordings that the service writes.
WaveFormat PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits);
WaveFormat G711Format(uint16_t tag, uint16_t channels, uint32_t rate = 8000);

// "tag 0x11, 8000 Hz, 2 ch, 8110 B/s, align 512, 4 bit" for logs and test messages.
std::string Describe(const WaveFormat& format);

}  // namespace vl::audio
