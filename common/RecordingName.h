// Names of the recordings in progress in TempData:
//   mark, "dd.mm.yyyy hh mm ss", blank, serial, " - ", line field, ".wav"
// The mark is '3' while recording, '0' once finished, '1' for a piece cut by VLManager; the
// finishing rename changes the first character only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/FormatResult.h"

namespace vl {

enum class RecordingMark : char { InProgress = '3', Finished = '0', Piece = '1' };

// Local time at which a recording was created.
struct RecordingStart {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator==(const RecordingStart&) const = default;
};

// "dd.mm.yyyy hh mm ss", 19 characters (also the key of IP call data); nullopt when a field
// is out of range.
std::optional<std::string> FormatStartKey(const RecordingStart& start);
std::optional<RecordingStart> ParseStartKey(std::string_view key);

// The line field: the line number counted from 1 (QT 1..4, QB 1..30, IP channels 1..40),
// or for QC/QCX the channel pair counted from 1 followed by the side 1 or 2 ("32").
std::string QcLineField(int pair, int side);

struct RecordingName {
  RecordingMark mark = RecordingMark::InProgress;
  RecordingStart start;
  std::string serial;
  std::string line;  // the line field as written: 1 to 3 digits
  bool operator==(const RecordingName&) const = default;
};

// nullopt for an invalid serial, a line field that is not 1..3 digits or a bad start.
std::optional<std::string> BuildRecordingName(const RecordingName& name);

// Only names of exactly this shape are taken; anything else is not a recording (the reason
// says which part is wrong).
FormatResult<RecordingName> ParseRecordingName(std::string_view fileName);

// The same name with another mark: the target of the finishing rename.
std::optional<std::string> WithMark(std::string_view fileName, RecordingMark mark);

// Line of a QC/QCX recording counted from 0: 2 x pair + side - 3.
std::optional<int> QcLineIndex(std::string_view lineField);

// The reading of a finished name by character positions, as VLManager and the service's pass
// over leftover recordings make it: it takes the names ParseRecordingName takes and also
// names whose time is short. The time is characters 13..20; when it is 8 characters once
// trimmed, the serial is characters 22..36 and the line characters 40..41, otherwise each one
// character further left. Names of 41 characters or fewer are refused.
struct RecordingNameFields {
  std::string_view startKey;  // characters 2..20, "dd.mm.yyyy hh mm ss"
  std::string_view time;      // characters 13..20 as written
  std::string_view serial;    // 15 characters
  std::string line;           // the two line characters; a one-digit line ("7.") made "07"
};
std::optional<RecordingNameFields> ReadRecordingNameFields(std::string_view fileName);

}  // namespace vl
