#include "common/WavHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/ByteCoding.h"

namespace vl {

namespace {

template <std::size_t N>
class HeaderWriter {
 public:
  std::array<std::uint8_t, N> bytes{};
  void Tag(const char (&t)[5]) {
    std::memcpy(bytes.data() + at_, t, 4);
    at_ += 4;
  }
  void U16(std::uint16_t v) {
    EncodeLe16(bytes.data() + at_, v);
    at_ += 2;
  }
  void U32(std::uint32_t v) {
    EncodeLe32(bytes.data() + at_, v);
    at_ += 4;
  }

 private:
  std::size_t at_ = 0;
};

// Past 4 GB the RIFF size would wrap around to a small number; it stays at the largest.
std::uint32_t RiffSize(std::uint32_t dataSize, std::uint32_t rest) {
  return dataSize > std::numeric_limits<std::uint32_t>::max() - rest
             ? std::numeric_limits<std::uint32_t>::max()
             : dataSize + rest;
}

bool TagAt(std::span<const std::uint8_t> b, std::size_t at, const char (&t)[5]) {
  return std::memcmp(b.data() + at, t, 4) == 0;
}

}  // namespace

std::array<std::uint8_t, kPcmHeaderSize> BuildPcmHeader(std::uint32_t dataSize) {
  HeaderWriter<kPcmHeaderSize> w;
  w.Tag("RIFF");
  w.U32(RiffSize(dataSize, 36));
  w.Tag("WAVE");
  w.Tag("fmt ");
  w.U32(16);
  w.U16(static_cast<std::uint16_t>(WavFormatTag::Pcm));
  w.U16(1);
  w.U32(kRecordingSampleRate);
  w.U32(kRecordingSampleRate);
  w.U16(1);
  w.U16(8);
  w.Tag("data");
  w.U32(dataSize);
  return w.bytes;
}

std::array<std::uint8_t, kStereoHeaderSize> BuildStereoHeader(WavFormatTag tag,
                                                             std::uint32_t dataSize) {
  const bool g729 = tag == WavFormatTag::G729;
  if (!g729 && tag != WavFormatTag::MuLaw) tag = WavFormatTag::ALaw;
  HeaderWriter<kStereoHeaderSize> w;
  w.Tag("RIFF");
  w.U32(RiffSize(dataSize, 38));
  w.Tag("WAVE");
  w.Tag("fmt ");
  w.U32(18);
  w.U16(static_cast<std::uint16_t>(tag));
  w.U16(2);
  w.U32(kRecordingSampleRate);
  w.U32(g729 ? 2000 : 16000);
  w.U16(g729 ? 0 : 2);
  w.U16(g729 ? 1 : 8);
  w.U16(0);
  w.Tag("data");
  w.U32(dataSize);
  return w.bytes;
}

std::optional<WavHeaderInfo> ParseRecordingHeader(std::span<const std::uint8_t> b) {
  if (b.size() < kPcmHeaderSize || !TagAt(b, 0, "RIFF") || !TagAt(b, 8, "WAVE") ||
      !TagAt(b, 12, "fmt "))
    return std::nullopt;
  const std::uint32_t fmtSize = DecodeLe32(b.data() + 16);
  WavHeaderInfo info;
  if (fmtSize == 16) {
    info.headerSize = kPcmHeaderSize;
  } else if (fmtSize == 18 && b.size() >= kStereoHeaderSize && DecodeLe16(b.data() + 36) == 0) {
    info.headerSize = kStereoHeaderSize;
  } else {
    return std::nullopt;
  }
  const std::size_t data = info.headerSize - 8;
  if (!TagAt(b, data, "data")) return std::nullopt;
  info.riffSize = DecodeLe32(b.data() + 4);
  info.formatTag = DecodeLe16(b.data() + 20);
  info.channels = DecodeLe16(b.data() + 22);
  info.samplesPerSecond = DecodeLe32(b.data() + 24);
  info.bytesPerSecond = DecodeLe32(b.data() + 28);
  info.blockAlign = DecodeLe16(b.data() + 32);
  info.bitsPerSample = DecodeLe16(b.data() + 34);
  info.dataSize = DecodeLe32(b.data() + data + 4);
  return info;
}

}  // namespace vl
