// Names of the recordings in progress in TempData:
//   mark, "dd.mm.yyyy hh mm ss", blank, serial, " - ", line field, ".wav"
// The mark is '3' while recording, '0' once finished, '1' for a piece cut by VLManager; the
// finishing rename changes the first character only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// Only names of exactly this shape are taken; anything else is not a recording.
std::optional<RecordingName> ParseRecordingName(std::string_view fileName);

// The same name with another mark: the target of the finishing rename.
std::optional<std::string> WithMark(std::string_view fileName, RecordingMark mark);

// Line of a QC/QCX recording counted from 0: 2 x pair + side - 3.
std::optional<int> QcLineIndex(std::string_view lineField);

}  // namespace vl
