// Device command files: VLHttp drops "stoprec" (write), "stoprer" (read) or "stoprea" (search)
// followed by a device serial into the service folder. QMSWriteThread watches the folder and
// hands the files to CommandFileHandler, which loads each order into its target under the device
// lock "qnkql616956" and then deletes the file. The targets, by the serial's 9th character:
//
//   'T' 'B' 'C'  the running configurable thread (QT4, QBX, QCX)  write block 49 bytes
//   'M'          the running QMS thread                          write block 254 bytes
//   '7'          the Q7Y device of the packet capture            write block 53 bytes (52 used)
//
// A write acts only on a file of exactly its target's size, a read or a search only on a file
// that is there: a short, long or vanished file (a second notice of one already handled) sets
// nothing and is logged. Names of 22 characters are deleted once handled, whatever they hold;
// other names are neither handled nor deleted. A file is moved aside (".<name>.taken") before it
// is read, so an order of the same name arriving meanwhile waits for its own turn.
//
// A search ('a' for a Q7Y serial) opens the search window for 15 s and starts the packet
// capture; the device lock is released at once, so no capture thread waits for the search.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/NamedMutex.h"
#include "common/platform/TThread.h"
#include "common/platform/WatchFolder.h"
#include "service/ConfigurableCapture.h"
#include "service/RenFileThread.h"

namespace vl {

// SearchActive: open until 15 s after the last search order. Read lock-free by the packet capture.
class SearchWindow {
 public:
  static constexpr std::chrono::milliseconds kLength{15000};

  void Open(const Clock& clock) { until_.store((clock.Now() + kLength).count(), std::memory_order_release); }
  bool Active(const Clock& clock) const { return clock.Now().count() < until_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::int64_t> until_{std::numeric_limits<std::int64_t>::min()};
};

// Where the orders go; the form provides them.
struct CommandTargets {
  // Runs load on the running configurable thread of serial, under the lock of the table that
  // keeps the threads; false when there is none.
  std::function<bool(const std::string& serial, const std::function<void(ConfigRequests&)>& load)> configurable;
  // A Q7Y write (command 'c', the 52-byte parameter block) or read ('r'); false when the packet
  // capture knows no Q7Y of that serial. Null while the packet capture has no Q7Y access.
  std::function<bool(const std::string& serial, char command, std::span<const std::uint8_t> block)> q7y;
  // A search order: the search window opens and the packet capture starts.
  std::function<void()> search;
};

class CommandFileHandler {
 public:
  CommandFileHandler(std::filesystem::path folder, CommandTargets targets, LogSink log);

  // Handles the named files (names in the folder) under one hold of the device lock, together
  // with those `more` brings once the lock is held (orders that queued up meanwhile), then deletes
  // every handled one.
  void Handle(const std::vector<std::string>& names, const std::function<std::vector<std::string>()>& more = {});
  // The names in the folder that a command file may have (22 characters).
  std::vector<std::string> Scan() const;

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  // name's order, its file now at path.
  void HandleOne(const std::string& name, const std::filesystem::path& path);
  void Log(std::string_view message);

  std::filesystem::path folder_;
  CommandTargets targets_;
  LogSink log_;
  NamedMutex deviceLock_;
};

// The watcher of the service folder. The watch starts in the constructor; the thread first
// handles what is already there, then every file that is written or renamed into place, and the
// whole folder again after the watch lost changes.
class QMSWriteThread : public TThread {
 public:
  QMSWriteThread(std::filesystem::path folder, CommandTargets targets, LogSink log);
  ~QMSWriteThread() override;

 protected:
  void Execute() override;
  void TerminatedSet() override { watch_.Stop(); }

 private:
  // The names of the records already queued, without waiting.
  std::vector<std::string> Drain();

  WatchFolder watch_;
  CommandFileHandler handler_;
  LogSink log_;
};

}  // namespace vl
