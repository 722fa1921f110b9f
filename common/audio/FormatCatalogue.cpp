#include "common/audio/FormatCatalogue.h"

#include <cstdio>

#include "common/ByteCoding.h"
#include "common/audio/Gsm610.h"
#include "common/audio/ImaAdpcm.h"
#include "common/audio/Mp3.h"
#include "common/audio/MsAdpcm.h"

namespace vl::audio {

namespace {

constexpr uint32_t kRate = 8000;

const char* ChannelsText(uint16_t channels) { return channels == 1 ? "Моно" : "Стерео"; }

std::string RateBitsChannels(uint16_t bits, uint16_t channels) {
  char text[64];
  std::snprintf(text, sizeof text, "8,000 кГц; %u бит; %s", bits, ChannelsText(channels));
  return text;
}

WaveFormat ImaFormat(uint16_t channels) {
  WaveFormat f;
  f.formatTag = kTagImaAdpcm;
  f.channels = channels;
  f.samplesPerSec = kRate;
  f.blockAlign = static_cast<uint16_t>(256 * channels);
  f.bitsPerSample = 4;
  const size_t frames = ImaFramesPerBlock(f.blockAlign, channels);  // 505
  f.avgBytesPerSec = static_cast<uint32_t>(kRate * f.blockAlign / frames);
  PutLe16(f.extra, static_cast<uint16_t>(frames));
  return f;
}

WaveFormat MsFormat(uint16_t channels) {
  WaveFormat f;
  f.formatTag = kTagMsAdpcm;
  f.channels = channels;
  f.samplesPerSec = kRate;
  f.blockAlign = static_cast<uint16_t>(256 * channels);
  f.bitsPerSample = 4;
  const size_t frames = MsAdpcmFramesPerBlock(f.blockAlign, channels);  // 500
  f.avgBytesPerSec = static_cast<uint32_t>(kRate * f.blockAlign / frames);
  f.extra = MsAdpcmExtra(static_cast<uint16_t>(frames));
  return f;
}

WaveFormat GsmFormat() {
  WaveFormat f;
  f.formatTag = kTagGsm610;
  f.channels = 1;
  f.samplesPerSec = kRate;
  f.avgBytesPerSec = 1625;
  f.blockAlign = kGsmBlockBytes;
  f.bitsPerSample = 0;
  PutLe16(f.extra, kGsmFramesPerBlock);
  return f;
}

std::vector<OfferedFormat> Build() {
  std::vector<OfferedFormat> list;
  for (uint16_t bits : {8, 16})
    for (uint16_t ch : {1, 2})
      list.push_back({"PCM", RateBitsChannels(bits, ch), PcmFormat(ch, kRate, bits)});
  for (uint16_t ch : {1, 2})
    list.push_back({"CCITT A-Law", RateBitsChannels(8, ch), G711Format(kTagAlaw, ch)});
  for (uint16_t ch : {1, 2})
    list.push_back({"CCITT u-Law", RateBitsChannels(8, ch), G711Format(kTagMulaw, ch)});
  for (uint16_t ch : {1, 2}) list.push_back({"IMA ADPCM", RateBitsChannels(4, ch), ImaFormat(ch)});
  for (uint16_t ch : {1, 2})
    list.push_back({"Microsoft ADPCM", RateBitsChannels(4, ch), MsFormat(ch)});
  list.push_back({"GSM 6.10", "8,000 кГц; Моно", GsmFormat()});
  const struct {
    uint32_t kbps;
    uint16_t channels;
  } mp3[] = {{8, 1}, {16, 1}, {16, 2}, {24, 1}, {24, 2}, {32, 1}, {32, 2}};
  for (const auto& m : mp3) {
    char text[64];
    std::snprintf(text, sizeof text, "%u кбит/с; 8,000 кГц; %s", m.kbps, ChannelsText(m.channels));
    list.push_back({"MPEG Layer-3", text, Mp3WaveFormat(m.channels, kRate, m.kbps)});
  }
  return list;
}

bool Offered(RecordingFamily family, const WaveFormat& f) {
  if (f.samplesPerSec != kRate) return false;
  if (family == RecordingFamily::Qt) return f.avgBytesPerSec < 8000;
  if (f.avgBytesPerSec >= 16000) return false;
  if (f.formatTag == kTagMpegLayer3 && f.avgBytesPerSec > 4000) return false;
  if ((f.formatTag == 0x160 || f.formatTag == 0x161) && f.avgBytesPerSec != 1500) return false;
  return true;
}

}  // namespace

std::span<const OfferedFormat> FormatCatalogue() {
  static const std::vector<OfferedFormat> catalogue = Build();
  return catalogue;
}

WaveFormat RecordedFormat(RecordingFamily family) {
  return family == RecordingFamily::Qt ? PcmFormat(1, kRate, 8) : G711Format(kTagAlaw, 2);
}

bool StoredAsRecorded(RecordingFamily family, const WaveFormat& storage) {
  return storage.formatTag == (family == RecordingFamily::Qt ? kTagPcm : kTagAlaw);
}

std::vector<OfferedFormat> OfferedFormats(RecordingFamily family) {
  constexpr size_t kMaxEntries = 100;
  std::vector<OfferedFormat> list;
  for (const OfferedFormat& entry : FormatCatalogue()) {
    if (list.size() == kMaxEntries) break;
    if (Offered(family, entry.format)) list.push_back(entry);
  }
  return list;
}

std::vector<OfferedFormat> LoginReplyFormats(std::span<const OfferedFormat> offered) {
  constexpr size_t kMaxConsidered = 40;
  std::vector<OfferedFormat> sent;
  for (size_t i = 0; i < offered.size() && i < kMaxConsidered; ++i) {
    const OfferedFormat& entry = offered[i];
    if (entry.description.empty()) break;
    if (entry.format.avgBytesPerSec == 0) continue;
    bool repeated = false;
    for (const OfferedFormat& s : sent) {
      repeated = repeated || (s.format.formatTag == entry.format.formatTag &&
                              s.format.avgBytesPerSec == entry.format.avgBytesPerSec &&
                              s.format.channels == entry.format.channels);
    }
    if (!repeated) sent.push_back(entry);
  }
  return sent;
}

std::string CodecName(const OfferedFormat& entry) {
  return entry.tagName + " (" + entry.description + ")";
}

StorageFormatChoice ChooseStorageFormat(RecordingFamily family, const WaveFormat& held,
                                        std::span<const OfferedFormat> catalogue) {
  if (StoredAsRecorded(family, held)) return {held, true, {}};
  for (const OfferedFormat& entry : catalogue)
    if (SameFormatNumbers(entry.format, held)) return {entry.format, true, {}};
  char text[256];
  std::snprintf(text, sizeof text,
                "Формат хранения записей не поддерживается (тег %u, %u Гц, %u кан., %u байт/с, "
                "блок %u, %u бит); записи сохраняются в исходном формате",
                held.formatTag, held.samplesPerSec, held.channels, held.avgBytesPerSec,
                held.blockAlign, held.bitsPerSample);
  return {RecordedFormat(family), false, text};
}

}  // namespace vl::audio
