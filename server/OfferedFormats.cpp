#include "server/OfferedFormats.h"

namespace vl::server {
namespace {

// Until the audio layer's catalogue is in: the formats it will offer for each family.
std::vector<ReplyFormat> Collect(FormatFamily family) {
  std::vector<ReplyFormat> list;
  list.push_back({0x11, 4055, 1, 4, 256, 8000, "IMA ADPCM (8,000 kHz; 4 Bit; Mono)"});
  list.push_back({0x31, 1625, 1, 0, 65, 8000, "GSM 6.10 (8,000 kHz; Mono)"});
  if (family == FormatFamily::Other) {
    list.push_back({6, 8000, 1, 8, 1, 8000, "CCITT A-Law (8,000 kHz; 8 Bit; Mono)"});
    list.push_back({7, 8000, 1, 8, 1, 8000, "CCITT u-Law (8,000 kHz; 8 Bit; Mono)"});
  }
  return list;
}

}  // namespace

const std::vector<ReplyFormat>& LoginCodecList(FormatFamily family) {
  static const std::vector<ReplyFormat> qt = Collect(FormatFamily::Qt);
  static const std::vector<ReplyFormat> other = Collect(FormatFamily::Other);
  return family == FormatFamily::Qt ? qt : other;
}

}  // namespace vl::server
