#include "common/audio/WaveFile.h"

#include <algorithm>
#include <cstring>

#include "common/ByteCoding.h"

namespace vl::audio {

namespace {

bool IdIs(std::span<const uint8_t> b, size_t at, const char* id) {
  return std::memcmp(b.data() + at, id, 4) == 0;
}

}  // namespace

std::optional<WaveLayout> ParseWaveLayout(std::span<const uint8_t> head, uint64_t fileSize) {
  if (head.size() > fileSize) head = head.first(fileSize);
  if (head.size() < 12 || !IdIs(head, 0, "RIFF") || !IdIs(head, 8, "WAVE")) return std::nullopt;
  std::optional<WaveFormat> format;
  uint64_t at = 12;
  while (at + 8 <= head.size()) {
    const uint32_t size = DecodeLe32(head.data() + at + 4);
    const uint64_t body = at + 8;
    if (IdIs(head, at, "fmt ")) {
      if (size > head.size() - body) return std::nullopt;
      format = ParseWaveFormat(head.subspan(body, size));
      if (!format) return std::nullopt;
    } else if (IdIs(head, at, "data")) {
      if (!format) return std::nullopt;
      WaveLayout layout;
      layout.format = std::move(*format);
      layout.dataOffset = body;
      layout.declaredDataSize = size;
      layout.dataSize = std::min<uint64_t>(size, fileSize - body);
      return layout;
    }
    at = body + size + (size & 1);  // chunks are word aligned
  }
  return std::nullopt;
}

namespace {

// RIFF, WAVE, a fmt chunk of `fmtSize` bytes (padded to even) and the data chunk's header.
std::vector<uint8_t> Header(std::span<const uint8_t> fmt, uint32_t fmtSize, uint32_t dataSize) {
  const size_t padded = fmt.size() + (fmt.size() & 1);
  std::vector<uint8_t> out(28 + padded, 0);
  std::memcpy(out.data(), "RIFF", 4);
  EncodeLe32(out.data() + 4, static_cast<uint32_t>(padded) + dataSize + 20);
  std::memcpy(out.data() + 8, "WAVEfmt ", 8);
  EncodeLe32(out.data() + 16, fmtSize);
  std::memcpy(out.data() + 20, fmt.data(), fmt.size());
  std::memcpy(out.data() + 20 + padded, "data", 4);
  EncodeLe32(out.data() + 24 + padded, dataSize);
  return out;
}

}  // namespace

std::vector<uint8_t> BuildWaveHeader(const WaveFormat& format, uint32_t dataSize) {
  const std::vector<uint8_t> fmt = SerializeWaveFormat(format);
  return Header(fmt, static_cast<uint32_t>(fmt.size()), dataSize);
}

std::vector<uint8_t> BuildShortWaveHeader(const WaveFormat& format, uint32_t dataSize) {
  const std::vector<uint8_t> fmt = SerializeWaveFormat(format);
  return Header(std::span(fmt).first(16), 16, dataSize);
}

size_t DataSizeOffset(const std::vector<uint8_t>& header) { return header.size() - 4; }

}  // namespace vl::audio
