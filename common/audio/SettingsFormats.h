// The two storage formats of the users-and-settings file against the format catalogue: what
// the server writes for a held format, and what the manager records into for a loaded one.
// The settings file itself knows nothing of codecs; this is the step that joins the two.
#pragma once

#include <span>

#include "common/FormatResult.h"
#include "common/SettingsFile.h"
#include "common/audio/FormatCatalogue.h"

namespace vl::audio {

// The format to write for a held one. The family's own tag (PCM for QT, A-law for the
// others) is written as held without codec bytes (the header's count stays); a format with
// the numbers of a catalogue entry is written as that entry gives it, header and codec
// bytes; any other is written back as held, so a choice no codec offers now stays in the file.
WaveFormat FormatToSave(RecordingFamily family, const WaveFormat& held,
                        std::span<const OfferedFormat> catalogue = FormatCatalogue());

// Both formats of a file about to be written, replaced by FormatToSave's.
void MatchFormatsForSave(UsersAndSettingsFile& file,
                         std::span<const OfferedFormat> catalogue = FormatCatalogue());

// SaveSettingsFile after MatchFormatsForSave; on success `file` holds what was written.
FormatResult<void> SaveMatchedSettingsFile(const std::string& path, UsersAndSettingsFile& file,
                                           const SettingsKey& key);

// The formats recordings are stored in, as loaded: each format resolved to its catalogue
// entry, kept as recorded, or (outside the catalogue) the family's recorded format with the
// reason to log.
struct StorageFormats {
  StorageFormatChoice qt;
  StorageFormatChoice other;
};
StorageFormats ResolveStorageFormats(const UsersAndSettingsFile& file,
                                     std::span<const OfferedFormat> catalogue = FormatCatalogue());

}  // namespace vl::audio
