// The call-event watcher of call-data mode 3 (CtiThread): takes the call-event files that VLCti
// drops into the server folder, keeps the calls in progress (CtiCalls), pairs the legs of one
// PBX call that appear on different lines under one call id, and tells every console
// (CallInfoPush "c"), keeping what it told per line in the form's CtiLineCalls for later logins.
//
// Lines are told apart by the first character of their name (LineId): 'C' a trunk, 'D' a
// digital extension, 'E' an extension with its number from the 4th character on, 'G' a group.
// A new call, a changed call id, or a group call left to one extension runs the pairing on that
// row: a D row gives its caller and number to the C row of its call (pushed for the C line);
// a G row and a C row remember the call in GroupCallIds; two E rows are pushed as the calling
// and the receiving side. The first call on a line named "DC..." switches DcMode on for good:
// the monitor then reports every call again and again, rows are appended, matched at their end
// by line and parties, and never paired or pushed.
//
// Files: "cal..." new call, "changedat..." new call id, "del..." call ended; other "cha..." and
// "sta..." files are read and deleted only; the rest of the folder is not touched. A file
// already gone is dropped at once (call-event files appear whole, by rename).
//
// Bounds: CtiCalls, GroupCallIds and the form's CtiLineCalls keep at most their caps (the oldest
// go first) and nothing older than kMaxCallAge, since an end that never comes would let them
// grow for good; what goes so is logged.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/CtiEventRecord.h"
#include "common/platform/Clock.h"
#include "server/FolderWatcherThread.h"

namespace vl::server {

class ServerForm;

struct CtiCallRow {
  std::string LineId;
  std::string CallId;
  std::string Caller;
  std::string Called;
  std::chrono::milliseconds Arrived{0};
};

struct CtiGroupCallId {
  std::string CallId;
  std::chrono::milliseconds Arrived{0};
};

class CtiThread : public FolderWatcherThread {
 public:
  // Longer than any call lasts: an entry of this age has lost its end.
  static constexpr std::chrono::hours kMaxCallAge{24};
  static constexpr std::size_t kMaxCalls = 2000;
  static constexpr std::size_t kMaxGroupCallIds = 2000;
  static constexpr std::size_t kMaxLineCalls = 2000;  // the form's CtiLineCalls

  // folder: the server's own folder. clock: the ages, and the waits between attempts.
  CtiThread(ServerForm& form, std::string folder, Clock& clock = SystemClock::Instance());
  ~CtiThread() override;

  // One change as the watch reports it (the name as on disk, relative to the folder). Runs on
  // the thread, or in tests on a thread that is not running.
  void OnCtiFile(const std::string& diskName);
  // After the watch lost changes: every call-event file still in the folder, oldest first.
  void Rescan();

  // The thread's own tables, for tests (read while the thread does not run).
  const std::vector<CtiCallRow>& CtiCalls() const { return ctiCalls_; }
  const std::vector<CtiGroupCallId>& GroupCallIds() const { return groupCallIds_; }
  bool DcMode() const { return dcMode_; }

 protected:
  void OnRecord(const WatchRecord& record) override { OnCtiFile(record.name); }
  void OnOverflow() override { Rescan(); }

 private:
  std::optional<std::string> ReadAndDelete(const std::string& path);
  void CallData(const CtiEventFields& fields, std::optional<std::size_t>& current);
  void Pair(std::size_t current, bool groupCall);
  void SendCtiEvent(const std::string& lineId, const std::string& shownNumber, const std::string& number,
                    bool numeric, bool direction);
  // Drops what has lost its end, and the oldest beyond the caps.
  void Bound();

  ServerForm& form_;
  const std::string folder_;
  Clock& clock_;
  std::vector<CtiCallRow> ctiCalls_;
  std::vector<CtiGroupCallId> groupCallIds_;
  bool dcMode_ = false;
  std::optional<std::chrono::milliseconds> aged_;  // the last look for aged entries
  bool callsCapLogged_ = false;
  bool groupCapLogged_ = false;
  bool lineCallsCapLogged_ = false;
};

}  // namespace vl::server
