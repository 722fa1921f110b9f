// Downloaded recordings: the check that a reply is a WAV file, the names of the files
// they are written to, the console's folder of temporary recordings, and a writer that
// replaces its target only with a complete, checked recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/ExchangeFile.h"
#include "common/platform/Registry.h"
#include "console/core/RecordRow.h"

namespace vl::console {

enum class RecordingCheck {
  Ok,
  Empty,        // the server had no such recording (it closes without data)
  NotWave,      // no RIFF/WAVE with a fmt chunk before its data chunk
  Truncated,    // the data chunk (or the chunks before it) run past the bytes received
  WriteFailed,  // the local file could not be written or put in place
};

// Checks a reply of totalSize bytes whose first bytes are head (at least the chunks up to
// the data chunk's header; a stored recording carries a 200-byte tail after its data).
RecordingCheck CheckRecording(std::span<const std::uint8_t> head, std::uint64_t totalSize);
inline RecordingCheck CheckRecording(std::span<const std::uint8_t> bytes) {
  return CheckRecording(bytes, bytes.size());
}

// A text from the server made safe as part of a file name: separators and control
// characters become '_', and so do ".." and a leading '.'.
std::string CleanFileNamePart(std::string_view text);

// Save of one record: the chosen name trimmed, with ".wav" appended unless its extension
// is exactly ".wav"; nullopt for a blank name.
std::optional<std::filesystem::path> SaveAsPath(std::string_view chosenName);

// Save of several records into a folder: folder/yyyymmdd/<line><hhmmss>.wav per row, in
// order. A second row that would get the same path gets " (2)", " (3)"... before ".wav";
// a row whose date or time is malformed gets nullopt.
std::vector<std::optional<std::filesystem::path>> FolderSavePaths(
    const std::filesystem::path& folder, std::span<const RecordRow* const> rows);

// Creates the day folders of the paths; false when one cannot be made (nothing is saved).
bool CreateDayFolders(std::span<const std::optional<std::filesystem::path>> paths);

// The folder for recordings downloaded for listening and the files written there, deleted
// when the object goes. It is the registry's TempData folder when set, else a private
// folder (mode 0700) made for this run and removed with it.
class TempRecordings {
 public:
  static std::unique_ptr<TempRecordings> Open(const Registry& registry);
  ~TempRecordings();
  TempRecordings(const TempRecordings&) = delete;
  TempRecordings& operator=(const TempRecordings&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  bool IsPrivate() const { return private_; }

  // The one file for the internal and the default player.
  std::filesystem::path ListenPath() const;
  // A new file for each open-with: rec1.wav, rec2.wav, ...
  std::filesystem::path NextOpenWithPath();
  // Listed once; deleted at the end.
  void Remember(const std::filesystem::path& file);
  const std::vector<std::filesystem::path>& Files() const { return files_; }

 private:
  TempRecordings(std::filesystem::path folder, bool isPrivate)
      : folder_(std::move(folder)), private_(isPrivate) {}
  std::filesystem::path folder_;
  bool private_ = false;
  int openWithCounter_ = 1;
  std::vector<std::filesystem::path> files_;
};

// Writes a download into a new temporary file beside the target and, on Commit, puts it
// in the target's place only when it is a complete recording; otherwise, and when dropped
// uncommitted, the temporary file goes and the target keeps what it held.
class RecordingFileWriter {
 public:
  explicit RecordingFileWriter(const std::filesystem::path& target);

  bool IsOpen() const { return file_.IsOpen(); }
  bool Append(std::span<const std::uint8_t> bytes);
  bool Append(std::string_view bytes) {
    return Append(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  RecordingCheck Commit();

 private:
  ReplacingFile file_;
  bool failed_ = false;
  std::uint64_t total_ = 0;
  std::vector<std::uint8_t> head_;
};

}  // namespace vl::console
