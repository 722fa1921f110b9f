#include "common/audio/SettingsFormats.h"

#include <string>
#include <utility>

namespace vl::audio {

WaveFormat FormatToSave(RecordingFamily family, const WaveFormat& held,
                        std::span<const OfferedFormat> catalogue) {
  if (StoredAsRecorded(family, held)) {
    WaveFormat bare = held;
    bare.extra.clear();
    bare.SetHeaderExtraSize(held.HeaderExtraSize());
    return bare;
  }
  for (const OfferedFormat& entry : catalogue)
    if (SameFormatNumbers(entry.format, held)) return entry.format;
  return held;
}

void MatchFormatsForSave(UsersAndSettingsFile& file, std::span<const OfferedFormat> catalogue) {
  file.QtFileFormat = FormatToSave(RecordingFamily::Qt, file.QtFileFormat, catalogue);
  file.OtherFileFormat = FormatToSave(RecordingFamily::Other, file.OtherFileFormat, catalogue);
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
  return {ChooseStorageFormat(RecordingFamily::Qt, file.QtFileFormat, catalogue),
          ChooseStorageFormat(RecordingFamily::Other, file.OtherFileFormat, catalogue)};
}

}  // namespace vl::audio
