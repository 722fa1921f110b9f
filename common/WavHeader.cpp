#include "common/WavHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "common/ByteCoding.h"

namespace vl {
namespace {

// Past 4 GB the RIFF size would wrap around to a small number; it stays at the largest.
std::uint32_t RiffSize(std::uint32_t dataSize, std::uint32_t rest) {
  return dataSize > std::numeric_limits<std::uint32_t>::max() - rest
             ? std::numeric_limits<std::uint32_t>::max()
             : dataSize + rest;
}

// RIFF, WAVE, a fmt chunk of `fmtSize` bytes (padded to even) and the data chunk's header.
std::vector<std::uint8_t> Header(std::span<const std::uint8_t> fmt, std::uint32_t fmtSize,
                                 std::uint32_t dataSize) {
  const std::size_t padded = fmt.size() + (fmt.size() & 1);
  std::vector<std::uint8_t> out(28 + padded, 0);
  std::memcpy(out.data(), "RIFF", 4);
  EncodeLe32(out.data() + kRiffSizeOffset, RiffSize(dataSize, static_cast<std::uint32_t>(padded) + 20));
  std::memcpy(out.data() + 8, "WAVEfmt ", 8);
  EncodeLe32(out.data() + 16, fmtSize);
  std::memcpy(out.data() + 20, fmt.data(), fmt.size());
  std::memcpy(out.data() + 20 + padded, "data", 4);
  EncodeLe32(out.data() + 24 + padded, dataSize);
  return out;
}

FormatError Refused(const std::string& why) { return FormatError{"WAV header: " + why}; }

}  // namespace

std::vector<std::uint8_t> BuildWaveHeader(const WaveFormat& format, std::uint32_t dataSize) {
  const std::vector<std::uint8_t> fmt = SerializeWaveFormat(format);
  return Header(fmt, static_cast<std::uint32_t>(fmt.size()), dataSize);
}

std::vector<std::uint8_t> BuildShortWaveHeader(const WaveFormat& format, std::uint32_t dataSize) {
  const std::vector<std::uint8_t> fmt = SerializeWaveFormat(format);
  return Header(std::span(fmt).first(16), 16, dataSize);
}

std::vector<std::uint8_t> BuildPcmHeader(std::uint32_t dataSize) {
  return BuildShortWaveHeader(QtRecordingFormat(), dataSize);
}

std::vector<std::uint8_t> BuildStereoHeader(std::uint16_t tag, std::uint32_t dataSize) {
  if (tag == kTagG729) return BuildWaveHeader(G729Format(), dataSize);
  return BuildWaveHeader(G711Format(tag == kTagMulaw ? kTagMulaw : kTagAlaw, 2), dataSize);
}

std::size_t DataSizeOffset(const std::vector<std::uint8_t>& header) { return header.size() - 4; }

FormatResult<WaveLayout> ParseWaveLayout(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  if (head.size() > fileSize) head = head.first(static_cast<std::size_t>(fileSize));
  ByteReader in(head);
  WaveLayout layout;
  if (!in.Expect("RIFF") || !in.Le32(layout.riffSize) || !in.Expect("WAVE"))
    return Refused("no RIFF/WAVE");
  bool haveFormat = false;
  std::string_view id;
  std::uint32_t size = 0;
  while (in.Bytes(4, id) && in.Le32(size)) {
    if (id == "fmt ") {
      std::span<const std::uint8_t> body;
      if (!in.Bytes(size, body)) return Refused("fmt chunk of " + std::to_string(size) + " bytes runs past the head");
      FormatResult<WaveFormat> format = ParseWaveFormat(body);
      if (!format) return Refused("fmt chunk: " + format.error());
      layout.format = std::move(*format);
      haveFormat = true;
      if (size & 1) in.Skip(1);  // chunks are word aligned
    } else if (id == "data") {
      if (!haveFormat) return Refused("data chunk before the fmt chunk");
      layout.dataOffset = in.Offset();
      layout.declaredDataSize = size;
      layout.dataSize = std::min<std::uint64_t>(size, fileSize - layout.dataOffset);
      return layout;
    } else if (!in.Skip(std::uint64_t{size} + (size & 1))) {
      break;
    }
  }
  return Refused("no data chunk in the first " + std::to_string(head.size()) + " bytes");
}

FormatResult<RecordingHeader> ParseRecordingHeader(std::span<const std::uint8_t> bytes) {
  FormatResult<WaveLayout> layout = ParseWaveLayout(bytes.first(std::min(bytes.size(), kStereoHeaderSize)));
  if (!layout) return FormatError{layout.error()};
  // A data chunk at 44 or 46 leaves room for nothing but the fmt chunk at 12.
  const std::size_t at = static_cast<std::size_t>(layout->dataOffset);
  const std::uint32_t fmtSize = DecodeLe32(bytes.data() + 16);
  const bool pcm = at == kPcmHeaderSize && fmtSize == 16;
  const bool stereo = at == kStereoHeaderSize && fmtSize == 18 && layout->format.extra.empty();
  if (!pcm && !stereo) return Refused("not the 44- or 46-byte layout of a recording");
  return RecordingHeader{at, std::move(layout->format), layout->riffSize, layout->declaredDataSize};
}

}  // namespace vl
