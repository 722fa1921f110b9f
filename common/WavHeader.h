// The one WAV header codec: where a RIFF/WAVE file's format and audio are, and the headers
// this system writes. Recordings in progress: QT and QT4 write 8-bit PCM mono behind a
// 44-byte header (a 16-byte fmt chunk); the A-law families and the IP channels write stereo
// behind a 46-byte header (an 18-byte fmt chunk). Every append rewrites the header with the
// sizes so far. Stored recordings carry the whole fmt chunk of their storage format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/FormatResult.h"
#include "common/WaveFormat.h"

namespace vl {

inline constexpr std::size_t kPcmHeaderSize = 44;
inline constexpr std::size_t kStereoHeaderSize = 46;
inline constexpr std::uint32_t kRecordingSampleRate = 8000;
// The A-law families announce eight seconds before any audio is written.
inline constexpr std::uint32_t kStereoCreationDataSize = 8 * 16000;

// "RIFF", size, "WAVE", "fmt " with the 18-byte header and codec bytes (padded to even),
// "data", size. RIFF size = fmt size + data size + 20; past 4 GB it stays at the largest
// value instead of wrapping around to a small one.
std::vector<std::uint8_t> BuildWaveHeader(const WaveFormat& format, std::uint32_t dataSize);

// The 44-byte header with a 16-byte fmt chunk (codec bytes dropped), as recordings of the QT
// family and cut pieces carry it.
std::vector<std::uint8_t> BuildShortWaveHeader(const WaveFormat& format, std::uint32_t dataSize);

// The headers of the recordings in progress: QT PCM behind 44 bytes; A-law, mu-law or G.729
// stereo behind 46 (another tag is built as A-law).
std::vector<std::uint8_t> BuildPcmHeader(std::uint32_t dataSize);
std::vector<std::uint8_t> BuildStereoHeader(std::uint16_t tag, std::uint32_t dataSize);

// Offsets of the size fields in a header built above, to rewrite once the sizes are known.
inline constexpr std::size_t kRiffSizeOffset = 4;
std::size_t DataSizeOffset(const std::vector<std::uint8_t>& header);

struct WaveLayout {
  WaveFormat format;
  std::uint64_t dataOffset = 0;        // first audio byte
  std::uint64_t dataSize = 0;          // announced size, clamped to the bytes really in the file
  std::uint32_t declaredDataSize = 0;  // as the header says
  std::uint32_t riffSize = 0;          // as the header says
};

// Walks the chunks of a RIFF/WAVE file up to its data chunk. `head` is the beginning of the
// file (it must reach past the data chunk's 8-byte header) and `fileSize` the whole size.
// Refused: no "RIFF"/"WAVE", a fmt chunk that is short or lies, no data chunk, no fmt before it.
FormatResult<WaveLayout> ParseWaveLayout(std::span<const std::uint8_t> head, std::uint64_t fileSize);
inline FormatResult<WaveLayout> ParseWaveLayout(std::span<const std::uint8_t> file) {
  return ParseWaveLayout(file, file.size());
}

// How many leading bytes of a file ParseWaveLayout needs at most for the files we meet.
inline constexpr std::size_t kWaveHeadBytes = 4096;

// A recording in progress or finished in TempData: exactly the 44- or 46-byte layout above
// (fmt chunk of 16 bytes, or 18 with no codec bytes, right behind "WAVE", then "data").
struct RecordingHeader {
  std::size_t headerSize = 0;  // 44 or 46: where the audio starts
  WaveFormat format;
  std::uint32_t riffSize = 0;
  std::uint32_t dataSize = 0;  // as announced; a reader compares it with the file's size
};
FormatResult<RecordingHeader> ParseRecordingHeader(std::span<const std::uint8_t> bytes);

}  // namespace vl
