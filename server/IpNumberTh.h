// The number-file watcher: consumes the number files that VLService drops into VLHttp's
// folder and tells the consoles: numbers of IP calls and of QT lines ("k"), ringing QT
// lines (a blinker per line alternates call begin and call end once a second until the
// line records or is free) and QT lines that became free.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/Mutex.h"
#include "common/platform/TThread.h"
#include "common/platform/WatchFolder.h"
#include "server/FolderWatcherThread.h"

namespace vl::server {

class ServerForm;

// One ringing QT line's blinker; ends at the first round that finds its line no longer
// in RingingLines.
class IncNumbCon : public TThread {
 public:
  IncNumbCon(ServerForm& form, std::string serial, std::int32_t lineIndex, Clock* clock = nullptr);
  ~IncNumbCon() override;

  static constexpr std::chrono::milliseconds kPhase{1000};

 protected:
  void Execute() override;

 private:
  ServerForm& form_;
  const std::string serial_;
  const std::int32_t lineIndex_;
};

class IpNumberTh : public FolderWatcherThread {
 public:
  // folder: VLHttp's own folder. clock: what the blinkers sleep on.
  IpNumberTh(ServerForm& form, std::string folder, Clock* clock = nullptr);
  ~IpNumberTh() override;

  // One change as the watch reports it (the name as on disk, relative).
  void OnNumberFile(const std::string& diskName);
  // After the watch lost changes (overflow): every file still in the folder, oldest first,
  // as if it had just arrived. Files already handled are gone, so nothing is sent twice.
  void Rescan();

 protected:
  void OnRecord(const WatchRecord& record) override { OnNumberFile(record.name); }
  void OnOverflow() override { Rescan(); }

 private:
  void StartBlinker(const std::string& serial, std::int32_t lineIndex);
  std::int32_t SyncMode();

  ServerForm& form_;
  const std::string folder_;
  Clock* blinkClock_;
  Mutex mutex_;
  std::vector<std::unique_ptr<IncNumbCon>> blinkers_ GUARDED_BY(mutex_);
};

}  // namespace vl::server
