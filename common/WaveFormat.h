// The one audio-format type of the system: the Windows WAVEFORMATEX (18 bytes, little-endian)
// and the codec bytes behind it, as WAV files, the settings file `data` and the codecs use it,
// with the one set of format tags.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/FormatResult.h"

namespace vl {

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
  WaveFormat() = default;
  WaveFormat(uint16_t tag, uint16_t channelCount, uint32_t rate, uint32_t byteRate, uint16_t align,
             uint16_t bits, std::vector<uint8_t> codecBytes = {})
      : formatTag(tag), channels(channelCount), samplesPerSec(rate), avgBytesPerSec(byteRate),
        blockAlign(align), bitsPerSample(bits), extra(std::move(codecBytes)) {}

  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  // Codec bytes behind the header; the header's extra-size field is their count.
  std::vector<uint8_t> extra;

  // The header's extra-size field. It differs from extra.size() only where the settings file
  // holds a header whose own count disagrees with the codec bytes it carries (that file counts
  // them in a field of its own and writes the header back as read).
  uint16_t HeaderExtraSize() const {
    return statedExtraSize_.value_or(static_cast<uint16_t>(extra.size()));
  }
  void SetHeaderExtraSize(uint16_t n) {
    statedExtraSize_ = n == extra.size() ? std::nullopt : std::optional<uint16_t>(n);
  }

  friend bool operator==(const WaveFormat&, const WaveFormat&) = default;

 private:
  std::optional<uint16_t> statedExtraSize_;  // empty while the counts agree
};

// Reads a fmt chunk body: 16 bytes (no extra-size field), or 18 bytes and the codec bytes that
// the extra-size field announces. A field announcing more than the bytes present is refused.
FormatResult<WaveFormat> ParseWaveFormat(std::span<const uint8_t> bytes);

// Builds a format from an 18-byte header and codec bytes held apart from it (the layout of
// the settings file, whose own count governs); the header's extra-size field is kept as
// HeaderExtraSize(). Refused when the header is shorter than 18 bytes.
FormatResult<WaveFormat> WaveFormatFromParts(std::span<const uint8_t> header18,
                                             std::span<const uint8_t> extra);

// The 18-byte header (extra-size field HeaderExtraSize()) followed by the codec bytes.
std::vector<uint8_t> SerializeWaveFormat(const WaveFormat& format);

// Same tag, rate, byte rate, channels, bits and block align: the fields by which a chosen
// format is recognised (codec bytes and their count play no part).
bool SameFormatNumbers(const WaveFormat& a, const WaveFormat& b);

// Formats of the recordings that the service writes.
WaveFormat PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits);
WaveFormat G711Format(uint16_t tag, uint16_t channels, uint32_t rate = 8000);
// G.729 stereo as the IP channels record it: 2000 B/s, block align 0, 1 bit.
WaveFormat G729Format();
// The formats the recorders write: PCM 8000 Hz 8-bit mono for the QT family, A-law 8000 Hz
// stereo for the others; also the storage formats of a fresh settings file.
inline WaveFormat QtRecordingFormat() { return PcmFormat(1, 8000, 8); }
inline WaveFormat OtherRecordingFormat() { return G711Format(kTagAlaw, 2); }

// "tag 0x11, 8000 Hz, 2 ch, 8110 B/s, align 512, 4 bit" for logs and test messages.
std::string Describe(const WaveFormat& format);

}  // namespace vl
