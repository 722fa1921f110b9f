// The folder watch every watcher thread runs: the filters and actions of a Windows
// directory-change notification, on inotify.
//
// File name filter: Added (created), Removed (deleted), RenamedOldName then RenamedNewName
// (a rename inside the watched tree, both halves matched by cookie even across reads); a name
// moved in from outside is Added, a name moved out is Removed (known only once the rename's
// second half has failed to come for 0.1 s; later records wait behind it). Folder name filter: the same
// for folders. Last-write filter: Modified when a file that was written is closed (every write
// with WatchOptions::everyWrite).
//
// Names beginning with '.' are never reported, and folders with such names are not watched.
// Exchange files are written under such a temporary name and renamed into place, so that
// rename is reported as the file's arrival: Added (file name filter) then Modified (last-write
// filter). A file moved in from outside counts as arrived the same way.
//
// Names are relative to the watched folder, '/' between folders, bytes as on disk.
//
// A watcher thread either blocks in Run() until another thread calls Stop(), or pulls records
// with Next() when it must wake on a timeout of its own. One thread reads; Stop() may come from
// any thread, at any time (also before Run), and is final.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace vl {

// Change filters; the values are those of the Windows FILE_NOTIFY_CHANGE_* flags, combined with '|'.
namespace WatchFilter {
inline constexpr unsigned FileName = 0x01;
inline constexpr unsigned DirName = 0x02;
inline constexpr unsigned LastWrite = 0x10;
}  // namespace WatchFilter

// The values of the Windows FILE_ACTION_* codes, which the handlers compare with.
enum class WatchAction : std::uint32_t {
  Added = 1,
  Removed = 2,
  Modified = 3,
  RenamedOldName = 4,
  RenamedNewName = 5,
};

struct WatchRecord {
  WatchAction action;
  std::string name;
  bool operator==(const WatchRecord&) const = default;
};

struct WatchOptions {
  // Watch the whole tree; folders that appear later are watched as they appear, and what they
  // already hold when the watch reaches them is reported as arrived.
  bool subfolders = false;
  // Last write reports every write (for files another program keeps open), not just the close.
  bool everyWrite = false;
  // Above zero: no inotify, but a scan of names, sizes and modification times at this interval
  // (network shares, where inotify sees nothing). Renames then show as Removed and Added.
  std::chrono::milliseconds pollInterval{0};
};

enum class WatchStatus {
  Record,    // Next() filled in the record
  Timeout,   // nothing within the timeout
  Overflow,  // changes were lost: the owner rescans its folder
  Stopped,   // Stop() was called
  Failed,    // the folder could not be watched or vanished; see Error()
};

class WatchFolder {
 public:
  using Handler = std::function<void(const WatchRecord&)>;
  static constexpr std::chrono::milliseconds kForever{-1};

  // Starts watching at once: changes made after the constructor returns are reported.
  // A folder that cannot be watched leaves Error() set, and Run/Next fail at once.
  WatchFolder(std::string folder, unsigned filters, WatchOptions options = {});
  ~WatchFolder();
  WatchFolder(const WatchFolder&) = delete;
  WatchFolder& operator=(const WatchFolder&) = delete;

  // Hands every record to handler, in order, and calls rescan (when given) after an overflow,
  // until Stop() (returns an empty code) or until the folder fails (returns Error()).
  std::error_code Run(const Handler& handler, const std::function<void()>& rescan = {});

  // The next record, or another status when there is none within timeout (kForever: no limit).
  WatchStatus Next(WatchRecord& record, std::chrono::milliseconds timeout = kForever);

  // Wakes the reader promptly; Run returns and Next answers Stopped from then on.
  void Stop();

  // Why the watch failed (on the reading thread); empty while it works.
  std::error_code Error() const;
  const std::string& Folder() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl
