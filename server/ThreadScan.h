// The recordings watcher: follows TempData and tells the consoles that a line's call began
// (a recording appears), ended (it is renamed) or that a new record exists (a notice
// "play<N>" from VLManager, sent only to consoles whose user may see it). Keeps
// RecordingLines for the login reply and ends the ringing state of a line that records.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/platform/WatchFolder.h"
#include "server/FolderWatcherThread.h"

namespace vl::server {

class ServerForm;

struct TempDataEvent {
  enum Kind { None, CallBegin, CallEnd, CatchUp, Notice } kind = None;
  std::string Serial;  // of the recording's name (RecordingName.h)
  std::string Line;    // the line field of the name
};

// What a change of TempData (name in CP1251, relative) means; catchUp: no call begin or
// end has been handled yet. Only names that read as a recording's count; cut pieces do not.
TempDataEvent ClassifyTempDataChange(WatchAction action, std::string_view name, bool catchUp);

class ThreadScan : public FolderWatcherThread {
 public:
  explicit ThreadScan(ServerForm& form);
  ~ThreadScan() override;

  // One change, as the watch reports it (the name as on disk).
  void OnTempDataChanged(const WatchRecord& record);

 protected:
  void OnRecord(const WatchRecord& record) override { OnTempDataChanged(record); }

 private:
  void CallBeginOrEnd(const TempDataEvent& event);
  void CatchUp(const TempDataEvent& event);
  void NewRecordNotice(const std::string& diskName);

  ServerForm& form_;
  const std::string tempData_;
  bool catchUp_ = true;
};

}  // namespace vl::server
