// A storage format as the users-and-settings file holds it: the 18-byte WAVEFORMATEX
// followed by its codec bytes, kept exactly as read so that a format no codec offers
// any more is written back unchanged. The fields are read-only views of those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/FormatResult.h"

namespace vl {

class AudioFormatBlock {
 public:
  static constexpr std::size_t kHeaderSize = 18;
  static constexpr std::uint16_t kTagPcm = 1;
  static constexpr std::uint16_t kTagALaw = 6;

  // The installer's formats: PCM 8000 Hz mono 8-bit for the QT family, A-law 8000 Hz
  // stereo for the others; no codec bytes.
  static AudioFormatBlock DefaultQt();
  static AudioFormatBlock DefaultOther();

  // The header and its codec bytes; refused when shorter than the header.
  static FormatResult<AudioFormatBlock> FromBytes(std::string bytes);

  // A block of the given header fields and codec bytes; the header's extra-byte count
  // is the size of extra.
  static AudioFormatBlock Make(std::uint16_t formatTag, std::uint16_t channels,
                               std::uint32_t samplesPerSec, std::uint32_t avgBytesPerSec,
                               std::uint16_t blockAlign, std::uint16_t bitsPerSample,
                               std::string_view extra = {});

  AudioFormatBlock() : AudioFormatBlock(DefaultQt()) {}

  std::uint16_t FormatTag() const { return U16(0); }
  std::uint16_t Channels() const { return U16(2); }
  std::uint32_t SamplesPerSec() const { return U32(4); }
  std::uint32_t AvgBytesPerSec() const { return U32(8); }
  std::uint16_t BlockAlign() const { return U16(12); }
  std::uint16_t BitsPerSample() const { return U16(14); }
  // The header's own count, which need not equal the codec bytes held.
  std::uint16_t CbSize() const { return U16(16); }

  // The 18 + ExtraSize bytes as held.
  const std::string& Bytes() const { return bytes_; }
  std::string_view Header() const { return std::string_view(bytes_).substr(0, kHeaderSize); }
  std::string_view Extra() const { return std::string_view(bytes_).substr(kHeaderSize); }
  std::size_t ExtraSize() const { return bytes_.size() - kHeaderSize; }

  friend bool operator==(const AudioFormatBlock&, const AudioFormatBlock&) = default;

 private:
  explicit AudioFormatBlock(std::string bytes, int) : bytes_(std::move(bytes)) {}
  std::uint16_t U16(std::size_t at) const;
  std::uint32_t U32(std::size_t at) const;

  std::string bytes_;
};

}  // namespace vl
