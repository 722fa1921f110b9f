#include "common/audio/SettingsFormats.h"

#include <string>
#include <utility>

namespace vl::audio {
namespace {

std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

AudioFormatBlock BlockOfFormat(const WaveFormat& format) {
  const std::vector<uint8_t> bytes = SerializeWaveFormat(format);
  return *AudioFormatBlock::FromBytes(std::string(bytes.begin(), bytes.end()));
}

}  // namespace

WaveFormat FormatOfBlock(const AudioFormatBlock& block) {
  // A block always holds its 18-byte header; codec bytes beyond 64 KiB cannot be a format.
  const std::span<const uint8_t> header = AsBytes(block.Header());
  if (std::optional<WaveFormat> f = WaveFormatFromParts(header, AsBytes(block.Extra()))) return *f;
  return *WaveFormatFromParts(header, {});
}

AudioFormatBlock BlockToSave(RecordingFamily family, const AudioFormatBlock& held,
                             std::span<const OfferedFormat> catalogue) {
  const WaveFormat format = FormatOfBlock(held);
  if (StoredAsRecorded(family, format))
    return *AudioFormatBlock::FromBytes(std::string(held.Header()));
  for (const OfferedFormat& entry : catalogue)
    if (SameFormatNumbers(entry.format, format)) return BlockOfFormat(entry.format);
  return held;
}

void MatchFormatsForSave(UsersAndSettingsFile& file, std::span<const OfferedFormat> catalogue) {
  file.QtFileFormat = BlockToSave(RecordingFamily::Qt, file.QtFileFormat, catalogue);
  file.OtherFileFormat = BlockToSave(RecordingFamily::Other, file.OtherFileFormat, catalogue);
}

FormatResult<void> SaveMatchedSettingsFile(const std::string& path, UsersAndSettingsFile& file,
                                           const SettingsKey& key) {
  UsersAndSettingsFile matched = file;
  MatchFormatsForSave(matched);
  FormatResult<void> saved = SaveSettingsFile(path, matched, key);
  if (saved) file = std::move(matched);
  return saved;
}

StorageFormats ResolveStorageFormats(const UsersAndSettingsFile& file,
                                     std::span<const OfferedFormat> catalogue) {
  return {ChooseStorageFormat(RecordingFamily::Qt, FormatOfBlock(file.QtFileFormat), catalogue),
          ChooseStorageFormat(RecordingFamily::Other, FormatOfBlock(file.OtherFileFormat),
                              catalogue)};
}

}  // namespace vl::audio
