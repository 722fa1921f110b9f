#include "common/audio/WaveFile.h"

#include <algorithm>
#include <cstring>

#include "common/audio/Bytes.h"

namespace vl::audio {

namespace {

bool IdIs(std::span<const uint8_t> b, size_t at, const char* id) {
  return std::memcmp(b.data() + at, id, 4) == 0;
}

void PutId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

}  // namespace

std::optional<WaveLayout> ParseWaveLayout(std::span<const uint8_t> head, uint64_t fileSize) {
  if (head.size() > fileSize) head = head.first(fileSize);
  if (head.size() < 12 || !IdIs(head, 0, "RIFF") || !IdIs(head, 8, "WAVE")) return std::nullopt;
  std::optional<WaveFormat> format;
  uint64_t at = 12;
  while (at + 8 <= head.size()) {
    const uint32_t size = GetLe32(head, at + 4);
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

std::vector<uint8_t> BuildWaveHeader(const WaveFormat& format, uint32_t dataSize) {
  std::vector<uint8_t> fmt = SerializeWaveFormat(format);
  const uint32_t fmtSize = static_cast<uint32_t>(fmt.size());
  if (fmt.size() & 1) fmt.push_back(0);
  std::vector<uint8_t> out;
  PutId(out, "RIFF");
  PutLe32(out, static_cast<uint32_t>(fmt.size()) + dataSize + 20);
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  PutLe32(out, fmtSize);
  out.insert(out.end(), fmt.begin(), fmt.end());
  PutId(out, "data");
  PutLe32(out, dataSize);
  return out;
}

std::vector<uint8_t> BuildShortWaveHeader(const WaveFormat& format, uint32_t dataSize) {
  std::vector<uint8_t> fmt = SerializeWaveFormat(format);
  fmt.resize(16);
  std::vector<uint8_t> out;
  PutId(out, "RIFF");
  PutLe32(out, dataSize + 36);
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  PutLe32(out, 16);
  out.insert(out.end(), fmt.begin(), fmt.end());
  PutId(out, "data");
  PutLe32(out, dataSize);
  return out;
}

size_t DataSizeOffset(const std::vector<uint8_t>& header) { return header.size() - 4; }

}  // namespace vl::audio
