// Headers of the recordings in progress. QT and QT4 write 8-bit PCM mono behind a 44-byte
// header; the A-law families and the IP channels write stereo behind a 46-byte header with
// an 18-byte fmt chunk. Every append rewrites the header with the sizes so far.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vl {

inline constexpr std::size_t kPcmHeaderSize = 44;
inline constexpr std::size_t kStereoHeaderSize = 46;
inline constexpr std::uint32_t kRecordingSampleRate = 8000;
// The A-law families announce eight seconds before any audio is written.
inline constexpr std::uint32_t kStereoCreationDataSize = 8 * 16000;

enum class WavFormatTag : std::uint16_t { Pcm = 1, ALaw = 6, MuLaw = 7, G729 = 131 };

std::array<std::uint8_t, kPcmHeaderSize> BuildPcmHeader(std::uint32_t dataSize);

// Format tag A-law, mu-law or G.729 (others are built as A-law).
std::array<std::uint8_t, kStereoHeaderSize> BuildStereoHeader(WavFormatTag tag,
                                                             std::uint32_t dataSize);

struct WavHeaderInfo {
  std::size_t headerSize = 0;  // 44 or 46: where the audio starts
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSecond = 0;
  std::uint32_t bytesPerSecond = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint32_t riffSize = 0;
  std::uint32_t dataSize = 0;  // as announced; a reader compares it with the file's size
};

// Either variant: RIFF/WAVE, a fmt chunk of 16 or 18 bytes (extra size 0), then "data".
std::optional<WavHeaderInfo> ParseRecordingHeader(std::span<const std::uint8_t> bytes);

}  // namespace vl
