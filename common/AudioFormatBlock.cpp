#include "common/AudioFormatBlock.h"

#include <utility>

#include "common/ByteCoding.h"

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
  PutLe16(bytes, formatTag);
  PutLe16(bytes, channels);
  PutLe32(bytes, samplesPerSec);
  PutLe32(bytes, avgBytesPerSec);
  PutLe16(bytes, blockAlign);
  PutLe16(bytes, bitsPerSample);
  PutLe16(bytes, static_cast<std::uint16_t>(extra.size()));
  bytes.append(extra);
  return AudioFormatBlock(std::move(bytes), 0);
}

std::uint16_t AudioFormatBlock::U16(std::size_t at) const { return DecodeLe16(bytes_.data() + at); }

std::uint32_t AudioFormatBlock::U32(std::size_t at) const { return DecodeLe32(bytes_.data() + at); }

}  // namespace vl
