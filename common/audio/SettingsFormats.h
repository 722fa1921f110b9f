// The two storage formats of the users-and-settings file against the format catalogue: what
// the server writes for a held format, and what the manager records into for a loaded one.
// The settings file itself knows nothing of codecs; this is the step that joins the two.
#pragma once

#include <span>

#include "common/AudioFormatBlock.h"
#include "common/FormatResult.h"
#include "common/SettingsFile.h"
#include "common/audio/FormatCatalogue.h"

namespace vl::audio {

// A held block as a format: its header's numbers and the codec bytes held (the block's own
// count governs, not the header's).
WaveFormat FormatOfBlock(const AudioFormatBlock& block);

// The block to write for a held format. The family's own tag (PCM for QT, A-law for the
// others) is written as held without codec bytes; a format with the numbers of a catalogue
// entry is written as that entry gives it, header and codec bytes; any other is written back
// as held, so a choice no codec offers now stays in the file.
AudioFormatBlock BlockToSave(RecordingFamily family, const AudioFormatBlock& held,
                             std::span<const OfferedFormat> catalogue = FormatCatalogue());

// Both blocks of a file about to be written, replaced by BlockToSave's.
void MatchFormatsForSave(UsersAndSettingsFile& file,
                         std::span<const OfferedFormat> catalogue = FormatCatalogue());

// SaveSettingsFile after MatchFormatsForSave; on success `file` holds what was written.
FormatResult<void> SaveMatchedSettingsFile(const std::string& path, UsersAndSettingsFile& file,
                                           const SettingsKey& key);

// The formats recordings are stored in, as loaded: each block resolved to its catalogue
// entry, kept as recorded, or (outside the catalogue) the family's recorded format with the
// reason to log.
struct StorageFormats {
  StorageFormatChoice qt;
  StorageFormatChoice other;
};
StorageFormats ResolveStorageFormats(const UsersAndSettingsFile& file,
                                     std::span<const OfferedFormat> catalogue = FormatCatalogue());

}  // namespace vl::audio
