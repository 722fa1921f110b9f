#include "common/audio/WaveFormat.h"

#include <cstdio>

#include "common/ByteCoding.h"

namespace vl::audio {

namespace {

WaveFormat ReadHeaderFields(std::span<const uint8_t> b) {
  WaveFormat f;
  f.formatTag = DecodeLe16(b.data() + 0);
  f.channels = DecodeLe16(b.data() + 2);
  f.samplesPerSec = DecodeLe32(b.data() + 4);
  f.avgBytesPerSec = DecodeLe32(b.data() + 8);
  f.blockAlign = DecodeLe16(b.data() + 12);
  f.bitsPerSample = DecodeLe16(b.data() + 14);
  return f;
}

}  // namespace

std::optional<WaveFormat> ParseWaveFormat(std::span<const uint8_t> bytes) {
  if (bytes.size() < 16) return std::nullopt;
  WaveFormat f = ReadHeaderFields(bytes);
  if (bytes.size() < kWaveFormatHeaderSize) return f;  // 16 or 17 bytes: plain PCM layout
  const size_t extraSize = DecodeLe16(bytes.data() + 16);
  if (extraSize > bytes.size() - kWaveFormatHeaderSize) return std::nullopt;
  auto extra = bytes.subspan(kWaveFormatHeaderSize, extraSize);
  f.extra.assign(extra.begin(), extra.end());
  return f;
}

std::optional<WaveFormat> WaveFormatFromParts(std::span<const uint8_t> header18,
                                              std::span<const uint8_t> extra) {
  if (header18.size() < kWaveFormatHeaderSize || extra.size() > 0xFFFF) return std::nullopt;
  WaveFormat f = ReadHeaderFields(header18);
  f.extra.assign(extra.begin(), extra.end());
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
  PutLe16(out, static_cast<uint16_t>(f.extra.size()));
  out.insert(out.end(), f.extra.begin(), f.extra.end());
  return out;
}

bool SameFormatNumbers(const WaveFormat& a, const WaveFormat& b) {
  return a.formatTag == b.formatTag && a.channels == b.channels &&
         a.samplesPerSec == b.samplesPerSec && a.avgBytesPerSec == b.avgBytesPerSec &&
         a.blockAlign == b.blockAlign && a.bitsPerSample == b.bitsPerSample;
}

WaveFormat PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  WaveFormat f;
  f.formatTag = kTagPcm;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  f.bitsPerSample = bits;
  return f;
}

WaveFormat G711Format(uint16_t tag, uint16_t channels, uint32_t rate) {
  WaveFormat f;
  f.formatTag = tag;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.avgBytesPerSec = rate * channels;
  f.blockAlign = channels;
  f.bitsPerSample = 8;
  return f;
}

std::string Describe(const WaveFormat& f) {
  char text[128];
  std::snprintf(text, sizeof text, "tag 0x%X, %u Hz, %u ch, %u B/s, align %u, %u bit, %zu extra",
                f.formatTag, f.samplesPerSec, f.channels, f.avgBytesPerSec, f.blockAlign,
                f.bitsPerSample, f.extra.size());
  return text;
}

}  // namespace vl::audio
