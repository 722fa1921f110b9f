// Storing one finished recording so that a crash at any moment ends, after the next start, with
// the recording stored exactly once, one set of rows and one notice.
//
// The stored file is built under a '.' name in its day folder (a second link to the recording,
// or a copy when the store is on another file system, or a conversion), given its tail, synced,
// and renamed into place without replacing; the recording's name in TempData goes last. A journal in TempData/.intake/<recording name> is
// written before the first step and names the target and the inode that becomes it, so that
// recovery can tell "ours, finished" from "someone else's file" and finish or redo the intake:
//   target has the journal's inode   -> stored: notice (unless done), rows (unless present),
//                                       drop the recording, drop the journal;
//   the '.' file has that inode      -> tail again, rename into place, then as above;
//   the recording is still in TempData -> drop the '.' file and the journal, take it in anew;
//   none of them                     -> logged, journal dropped.
// A conversion writes its stored file (tail included) into a '.' folder of the day folder and
// deletes the recording when that file is whole; the journal then tells "converted, not yet
// in place" (recording gone, file in the '.' folder) from "conversion cut short" (recording
// still there: the '.' folder goes and the recording is taken in anew).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "manager/CallDatabase.h"

namespace vl {

// Points at which a test may stop the procedure as a crash would (by throwing).
enum class IntakeStep {
  JournalWritten,
  Staged,       // the '.' file holds the audio
  Tailed,       // ... and the tail, synced
  Renamed,      // the stored file is in place
  Noticed,
  RowsWritten,
  SourceGone,
};

struct IntakeEffects {
  // Writes the new-record notice (260 bytes). False when it could not be written.
  std::function<bool(const std::string& notice)> writeNotice;
  // Writes one row; recovering: the row may exist already (look before inserting).
  std::function<bool(const CallRow& row, bool recovering)> writeRow;
  // Converts the recording (a path) into one complete stored file, tail included, inside the
  // given empty folder, and deletes the recording once that file is whole. On failure the
  // recording stays and the folder holds nothing. Empty function: store the audio as it is.
  std::function<bool(const std::string& source, const std::string& stageFolder, std::string* error)> convert;
  std::function<void(IntakeStep)> step;  // tests only
};

struct IntakeRequest {
  std::string tempData;    // the TempData folder
  std::string sourceName;  // the recording's name in it
  std::string dayFolder;   // <StorageFolder>/VoiceData/<yyyymmdd>
  std::string storedName;  // <line name><hhmmss>.wav (already made safe as a file name)
  std::string tail;        // 200 bytes
  std::string notice;      // 260 bytes; empty: none
  std::vector<CallRow> rows;
};

enum class IntakeResult { Stored, Failed };

// The whole intake of one recording. Failed: logged; the recording stays in TempData (or the
// stored file stays where it is when only the notice or a row failed — it is never stored twice).
IntakeResult StoreRecording(const IntakeRequest& request, const IntakeEffects& effects);

// Finishes or rolls back every journal left in tempData by an earlier run. Recordings that are
// rolled back stay in TempData to be taken in anew.
void RecoverIntakes(const std::string& tempData, const IntakeEffects& effects);

// The '.' name a recording is staged under in its day folder.
std::string StagedName(const std::string& sourceName);
std::string StageFolderName(const std::string& sourceName);
std::string JournalFolder(const std::string& tempData);

}  // namespace vl
