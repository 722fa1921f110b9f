#include "server/OfferedFormats.h"

#include "common/audio/FormatCatalogue.h"
#include "common/platform/Cp1251.h"

namespace vl::server {
namespace {

std::vector<ReplyFormat> Collect(audio::RecordingFamily family) {
  std::vector<ReplyFormat> list;
  auto offered = audio::OfferedFormats(family);
  for (const auto& entry : audio::LoginReplyFormats(offered)) {
    const WaveFormat& f = entry.format;
    list.push_back({f.formatTag, f.avgBytesPerSec, f.channels, f.bitsPerSample, f.blockAlign,
                    f.samplesPerSec, Utf8ToCp1251(audio::CodecName(entry))});
  }
  return list;
}

}  // namespace

const std::vector<ReplyFormat>& LoginCodecList(FormatFamily family) {
  static const std::vector<ReplyFormat> qt = Collect(audio::RecordingFamily::Qt);
  static const std::vector<ReplyFormat> other = Collect(audio::RecordingFamily::Other);
  return family == FormatFamily::Qt ? qt : other;
}

}  // namespace vl::server
