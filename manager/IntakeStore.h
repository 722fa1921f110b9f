// Storing one finished recording so that a kill at any moment, however often, ends with the
// recording stored exactly once: one tail, its rows, one notice.
//
// A journal TempData/.intake/<recording name> is written before the first step and dropped after
// the last; while it exists the recording is never taken in anew, only resumed from its journal.
// The notice is staged whole beside it before it is written, and moved into the ring after the
// rows: while the journal exists, a staged notice that is gone was given to the reader.
// The stored file is built under a '.' name in its day folder: a second link to the recording
// (sharing its bytes, so the tail added to it is in the recording too: sizes come from the
// journal, never from the file), a copy when the store is on another file system, or a
// conversion. The journal then names the file that becomes the stored one (device and inode)
// and its audio size. Then: the tail (the file cut back to its audio first, so a repeat gives
// the same file), a rename into place that never replaces, the rows, the notice, the
// recording's name in TempData, the journal.
//
// Resuming a journal:
//   no file named yet (a copy or conversion cut short) -> the '.' file goes: taken in anew;
//   the stored name holds the journal's file         -> rows (each looked for first), notice
//                                                       (while still staged), recording, journal;
//   the '.' name holds it                            -> tail again, into place, then as above;
//   neither, the recording still there               -> the recording cut back to its audio
//                                                       (a tail on shared bytes): taken in anew;
//   nothing left                                     -> reported, journal dropped.
// A row or a notice that cannot be written leaves the intake open (Pending): the stored file
// stays in place, the recording is not announced, and the next resume writes what is missing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "manager/CallDatabase.h"

namespace vl {

// Points at which a test may stop the procedure as a kill would (by throwing).
enum class IntakeStep {
  JournalWritten,
  Staged,           // the '.' file holds the audio
  Tailed,           // ... and the tail, synced
  Renamed,          // the stored file is in place
  RowsWritten,
  NoticePublished,  // the notice is in the ring
  SourceGone,
};

struct IntakeEffects {
  // Moves a whole staged notice file (260 bytes) into the notice ring. False when it could
  // not; the staged file is then left where it is.
  std::function<bool(const std::string& stagedNotice)> publishNotice;
  // Writes one row; resuming: the row may be there already (look before inserting). False
  // when it is not written (the reason reported by the function itself).
  std::function<bool(const CallRow& row, bool resuming)> writeRow;
  // Converts the recording into a new WAV file at output, tail not included; the recording
  // stays as it is. On failure nothing is left at output. Empty: store the audio as it is.
  std::function<bool(const std::string& source, const std::string& output, std::string* error)> convert;
  // What went wrong, or what was found after a kill, about this recording (for the log).
  std::function<void(const std::string& message)> report;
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

enum class IntakeResult {
  Stored,      // in place with its rows and notice; the recording and its journal are gone
  Failed,      // nothing stored: the recording stays in TempData, to be tried again
  Pending,     // in place, but a row or the notice waits: the journal stays for the next resume
  RolledBack,  // (resume) an intake cut short was undone: take the recording in anew
};

// The whole intake of a recording that has no journal. The caller makes sure that no other
// intake of the same name runs at the same time.
IntakeResult StoreRecording(const IntakeRequest& request, const IntakeEffects& effects);

// Whether the recording has a journal, which only ResumeIntake may take on.
bool HasOpenIntake(const std::string& tempData, const std::string& sourceName);
// The recordings with a journal.
std::vector<std::string> OpenIntakes(const std::string& tempData);
// Finishes or rolls back the intake of a recording with a journal (table above). With no
// journal (any more): RolledBack.
IntakeResult ResumeIntake(const std::string& tempData, const std::string& sourceName, const IntakeEffects& effects);

// A recording cut into the parts of a transferred call. Each piece is stored as a recording of
// its own, through its own intake (journal and all). The cut has a journal too,
// TempData/.cut/<recording>, written before the pieces are: it holds each piece's request, so
// that a kill after the recording is gone never loses a piece or what was bound to it.
//
// Resuming a cut's journal:
//   the recording still there (the pieces not all written) -> the pieces go: taken in anew;
//   the recording gone                                     -> each piece stored (its intake
//                                                             resumed when it has one) or, when
//                                                             it is not kept, deleted; then the
//                                                             journal goes.
struct CutPiece {
  IntakeRequest request;  // sourceName: the piece's name in TempData
  bool keep = true;       // false: the number filter drops it, its file is deleted
};

struct CutRequest {
  std::string tempData;
  std::string sourceName;  // the recording that is cut
  std::vector<CutPiece> pieces;
};

// The effects of one piece's intake (by its name).
using PieceEffects = std::function<IntakeEffects(const std::string& pieceName)>;

// Journals the cut, runs `cut` (writes the pieces and deletes the recording; false when it could
// not, leaving the recording whole: RolledBack), then stores the pieces. Stored when every piece
// is stored or dropped; Pending while one waits; Failed when the journal cannot be written.
IntakeResult StoreCutRecording(const CutRequest& request, const std::function<bool()>& cut,
                               const PieceEffects& effects);
bool HasOpenCut(const std::string& tempData, const std::string& sourceName);
std::vector<std::string> OpenCuts(const std::string& tempData);
// Finishes or rolls back a cut with a journal (above). With no journal: RolledBack.
IntakeResult ResumeCut(const std::string& tempData, const std::string& sourceName, const PieceEffects& effects);

// At start, before any intake runs: removes the temporary files of journal writes that a kill
// cut short, and staged notices whose journal is gone.
void ClearIntakeLeftovers(const std::string& tempData);

// The '.' name a recording is staged under in its day folder.
std::string StagedName(const std::string& sourceName);
std::string JournalFolder(const std::string& tempData);
std::string CutFolder(const std::string& tempData);

}  // namespace vl
