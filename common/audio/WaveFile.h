// RIFF/WAVE layout: where a file's format and audio are, and the headers this system writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/audio/WaveFormat.h"

namespace vl::audio {

struct WaveLayout {
  WaveFormat format;
  uint64_t dataOffset = 0;        // first audio byte
  uint64_t dataSize = 0;          // announced size, clamped to the bytes really in the file
  uint32_t declaredDataSize = 0;  // as the header says
};

// Walks the chunks of a RIFF/WAVE file up to its data chunk. `head` is the beginning of the
// file (it must reach past the data chunk's 8-byte header) and `fileSize` the whole size.
// Refused: no "RIFF"/"WAVE", a fmt chunk that is short or lies, no data chunk, no fmt before it.
std::optional<WaveLayout> ParseWaveLayout(std::span<const uint8_t> head, uint64_t fileSize);
inline std::optional<WaveLayout> ParseWaveLayout(std::span<const uint8_t> file) {
  return ParseWaveLayout(file, file.size());
}

// How many leading bytes of a file ParseWaveLayout needs at most for the files we meet.
inline constexpr size_t kWaveHeadBytes = 4096;

// "RIFF", size, "WAVE", "fmt " with the 18-byte header and codec bytes, "data", size: the
// header of a stored recording. RIFF size = fmt size + data size + 20.
std::vector<uint8_t> BuildWaveHeader(const WaveFormat& format, uint32_t dataSize);

// The 44-byte header with a 16-byte fmt chunk (codec bytes dropped), as recordings of the
// QT family and cut pieces carry it.
std::vector<uint8_t> BuildShortWaveHeader(const WaveFormat& format, uint32_t dataSize);

// Offsets of the size fields in a header built above, to rewrite once the sizes are known.
inline constexpr size_t kRiffSizeOffset = 4;
size_t DataSizeOffset(const std::vector<uint8_t>& header);

}  // namespace vl::audio
