#include "common/WaveFormat.h"

#include <cstdio>
#include <string>

#include "common/ByteCoding.h"

namespace vl {

namespace {

// The six numbers of the header; REQUIRES: 16 bytes remain.
WaveFormat ReadNumbers(ByteReader& in) {
  WaveFormat f;
  in.Le16(f.formatTag);
  in.Le16(f.channels);
  in.Le32(f.samplesPerSec);
  in.Le32(f.avgBytesPerSec);
  in.Le16(f.blockAlign);
  in.Le16(f.bitsPerSample);
  return f;
}

}  // namespace

FormatResult<WaveFormat> ParseWaveFormat(std::span<const uint8_t> bytes) {
  if (bytes.size() < 16)
    return FormatError{"format of " + std::to_string(bytes.size()) + " bytes, shorter than 16"};
  ByteReader in(bytes);
  WaveFormat f = ReadNumbers(in);
  uint16_t extraSize = 0;
  if (!in.Le16(extraSize)) return f;  // 16 or 17 bytes: plain PCM layout
  std::span<const uint8_t> extra;
  if (!in.Bytes(extraSize, extra))
    return FormatError{"format announces " + std::to_string(extraSize) + " codec bytes, " +
                       std::to_string(in.Remaining()) + " follow"};
  f.extra.assign(extra.begin(), extra.end());
  return f;
}

FormatResult<WaveFormat> WaveFormatFromParts(std::span<const uint8_t> header18,
                                             std::span<const uint8_t> extra) {
  ByteReader in(header18);
  if (in.Remaining() < kWaveFormatHeaderSize)
    return FormatError{"format header of " + std::to_string(header18.size()) + " bytes, not 18"};
  WaveFormat f = ReadNumbers(in);
  f.extra.assign(extra.begin(), extra.end());
  uint16_t stated = 0;
  in.Le16(stated);
  f.SetHeaderExtraSize(stated);
  return f;
}

std::vector<uint8_t> SerializeWaveFormat(const WaveFormat& f) {
  std::vector<uint8_t> out;
  out.reserve(kWaveFormatHeaderSize + f.extra.size());
  PutLe16(out, f.formatTag);
  PutLe16(out, f.channels);
  PutLe32(out, f.samplesPerSec);
  PutLe32(out, f.avgBytesPerSec);
  PutLe16(out, f.blockAlign);
  PutLe16(out, f.bitsPerSample);
  PutLe16(out, f.HeaderExtraSize());
  out.insert(out.end(), f.extra.begin(), f.extra.end());
  return out;
}

bool SameFormatNumbers(const WaveFormat& a, const WaveFormat& b) {
  return a.formatTag == b.formatTag && a.channels == b.channels &&
         a.samplesPerSec == b.samplesPerSec && a.avgBytesPerSec == b.avgBytesPerSec &&
         a.blockAlign == b.blockAlign && a.bitsPerSample == b.bitsPerSample;
}

WaveFormat PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  const auto align = static_cast<uint16_t>(channels * bits / 8);
  return {kTagPcm, channels, rate, rate * align, align, bits};
}

WaveFormat G711Format(uint16_t tag, uint16_t channels, uint32_t rate) {
  return {tag, channels, rate, rate * channels, channels, 8};
}

WaveFormat G729Format() { return {kTagG729, 2, 8000, 2000, 0, 1}; }

std::string Describe(const WaveFormat& f) {
  char text[128];
  std::snprintf(text, sizeof text, "tag 0x%X, %u Hz, %u ch, %u B/s, align %u, %u bit, %zu extra",
                f.formatTag, f.samplesPerSec, f.channels, f.avgBytesPerSec, f.blockAlign,
                f.bitsPerSample, f.extra.size());
  return text;
}

}  // namespace vl
