#include "common/AudioFormatBlock.h"

#include <utility>

#include "common/LittleEndianReader.h"

namespace vl {

AudioFormatBlock AudioFormatBlock::DefaultQt() { return Make(kTagPcm, 1, 8000, 8000, 1, 8); }

AudioFormatBlock AudioFormatBlock::DefaultOther() {
  return Make(kTagALaw, 2, 8000, 16000, 2, 8);
}

FormatResult<AudioFormatBlock> AudioFormatBlock::FromBytes(std::string bytes) {
  if (bytes.size() < kHeaderSize)
    return FormatError{"audio format of " + std::to_string(bytes.size()) +
                       " bytes, shorter than its 18-byte header"};
  return AudioFormatBlock(std::move(bytes), 0);
}

AudioFormatBlock AudioFormatBlock::Make(std::uint16_t formatTag, std::uint16_t channels,
                                        std::uint32_t samplesPerSec,
                                        std::uint32_t avgBytesPerSec,
                                        std::uint16_t blockAlign, std::uint16_t bitsPerSample,
                                        std::string_view extra) {
  std::string bytes;
  AppendLe16(bytes, formatTag);
  AppendLe16(bytes, channels);
  AppendLe32(bytes, samplesPerSec);
  AppendLe32(bytes, avgBytesPerSec);
  AppendLe16(bytes, blockAlign);
  AppendLe16(bytes, bitsPerSample);
  AppendLe16(bytes, static_cast<std::uint16_t>(extra.size()));
  bytes.append(extra);
  return AudioFormatBlock(std::move(bytes), 0);
}

std::uint16_t AudioFormatBlock::U16(std::size_t at) const {
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes_[at + i]); };
  return static_cast<std::uint16_t>(b(0) | b(1) << 8);
}

std::uint32_t AudioFormatBlock::U32(std::size_t at) const {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[at + i])) << (8 * i);
  return v;
}

}  // namespace vl
