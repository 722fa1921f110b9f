// The storage formats this system offers, in place of the formats that the installed Windows
// codecs enumerate: each with its tag name, its description and the header those codecs give.
// Every entry converts from both kinds of recording (PCM 8-bit mono, G.711 stereo).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/WaveFormat.h"

namespace vl::audio {

struct OfferedFormat {
  std::string tagName;      // "IMA ADPCM"
  std::string description;  // "8,000 кГц; 4 бит; Моно" (UTF-8; CP1251 on the wire)
  WaveFormat format;
};

// The whole catalogue in its fixed order.
std::span<const OfferedFormat> FormatCatalogue();

// QT and QT4 recordings (PCM 8 kHz 8-bit mono) or those of every other family (G.711 stereo).
enum class RecordingFamily { Qt, Other };

// The format a family records in, and keeps when no other is chosen.
WaveFormat RecordedFormat(RecordingFamily family);

// A recording is stored as it was recorded (moved, not converted) when the storage format's
// tag is the family's own: PCM for QT, A-law for the others.
bool StoredAsRecorded(RecordingFamily family, const WaveFormat& storage);

// The formats offered for a family, in catalogue order: 8000 Hz and a byte rate below the
// recording's (8000 QT, 16000 others); for the others no MP3 above 4000 B/s and no tag 0x160
// or 0x161 but at 1500 B/s. At most 100 entries.
std::vector<OfferedFormat> OfferedFormats(RecordingFamily family);

// The entries of a list that the login reply sends: at most the first 40, up to the first
// with an empty description, none with a byte rate of 0, and none whose tag, byte rate and
// channels repeat an entry already sent.
std::vector<OfferedFormat> LoginReplyFormats(std::span<const OfferedFormat> offered);

// The name shown for an entry: tag name, " (", description, ")".
std::string CodecName(const OfferedFormat& entry);

// The storage format to use for a format held in the settings. The family's own tag is kept
// as held; another format is replaced by the first catalogue entry with the same numbers (tag,
// rates, channels, bits, block align), whose codec bytes are then the ones to write. A format
// outside the catalogue does not convert here: the family's recorded format is used instead
// and `reason` says why (for the log).
struct StorageFormatChoice {
  WaveFormat format;
  bool matched = true;
  std::string reason;
};
StorageFormatChoice ChooseStorageFormat(
    RecordingFamily family, const WaveFormat& held,
    std::span<const OfferedFormat> catalogue = FormatCatalogue());

}  // namespace vl::audio
